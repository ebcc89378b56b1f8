#include "engine/modules/GradientNoiseStore.h"

void GradientNoiseStore::allocate (float, int) {}
void GradientNoiseStore::release() {}
void GradientNoiseStore::restart() noexcept {}
void GradientNoiseStore::setKind (Kind k) noexcept { kind = k; }
void GradientNoiseStore::prepareAhead (double&, double) noexcept {}
void GradientNoiseStore::readPass (double* const*, const int32_t*, int) noexcept {}
void GradientNoiseStore::finishAhead (double&, double) noexcept {}
double GradientNoiseStore::gradientValue (const double*, int, double) noexcept { return 0.0; }
double GradientNoiseStore::rawValue (Kind, const double*, int) const noexcept { return 0.0; }
