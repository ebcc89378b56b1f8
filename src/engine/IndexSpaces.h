#pragma once

#include <type_traits>

// A modulation route passes through four index spaces, each its own type so that a number
// of one space never goes where another's is meant:
//   matrix    - the modulation matrix's connections (EngineHost::updateRoute), matrixids;
//   host      - the engine host's route ends (sources 0-29, destinations 0-60), hostids;
//   port      - the engine's input ports (a voice's 0-360, the engine's fan-out ports above);
//   output id - the engine's outputs (a voice's 0-166, the keyboard's and the noise's).
// A number becomes an id only by naming its space (matrixids::Source { 3 }) and goes back
// only through idIndex.
namespace matrixids
{
    enum class Source : int {};
    enum class Destination : int {};
}

namespace hostids
{
    enum class Source : int {};
    enum class Destination : int {};
}

namespace engineids
{
    enum class PortId : int {};
    enum class OutputId : int {};
}

/** The number of an id, to index a table or to do arithmetic with. */
template <typename Id, typename = std::enable_if_t<std::is_enum_v<Id>>>
constexpr int idIndex (Id id) noexcept
{
    return static_cast<int> (id);
}
