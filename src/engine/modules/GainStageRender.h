#pragma once

// The gain stages' render: included by each stage's own file, which instantiates it after its
// renderBlock, so that the block's loops inline into both widths' entries.

#include "engine/modules/GainStage.h"
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

namespace modules
{
    template <class Stage, int Inputs, int Controls>
    void GainStage<Stage, Inputs, Controls>::render() noexcept
    {
#if KOLVO_LANES
        // (Built for AVX-512 the loops of one block ran slower than in AVX's eight floats.)
        if (vectorwidth::allows (vectorwidth::Width::four))
            return renderFour (static_cast<Stage&> (*this));
#endif
        static_cast<Stage&> (*this).renderBlock();
    }

    template <class Stage, int Inputs, int Controls>
    void GainStage<Stage, Inputs, Controls>::renderInUse (Stage* stages, int count) noexcept
    {
#if KOLVO_LANES
        if (vectorwidth::allows (vectorwidth::Width::four))
            return renderInUseFour (stages, count);
#endif
        for (int i = 0; i < count; ++i)
            if (stages[i].use.inUse != 0)
                stages[i].renderBlock();
    }

#if KOLVO_LANES
    template <class Stage, int Inputs, int Controls>
    void GainStage<Stage, Inputs, Controls>::renderFour (Stage& stage) noexcept
    {
        stage.renderBlock();
    }

    template <class Stage, int Inputs, int Controls>
    void GainStage<Stage, Inputs, Controls>::renderInUseFour (Stage* stages, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (stages[i].use.inUse != 0)
                stages[i].renderBlock();
    }
#endif
}
