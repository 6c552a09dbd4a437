/*
 * Attaches a target together with its checked hold, storing the hold first.
 */
#include "src/Vellum.h"

void Vellum::attachChecked(std::uint8_t* buffer, unsigned width, unsigned height, int stride,
                           const frame::CheckedSpan& span) {
    span_ = span;
    setTargetLive(true);
    attach(buffer, width, height, stride);
}
