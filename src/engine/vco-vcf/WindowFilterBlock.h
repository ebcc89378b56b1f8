#pragma once

#include <cstdint>

/** The windowed smoothing block that an auxiliary input module carries as a member.

    Its owner never prepares or runs it; building one only counts the instance, so it holds
    no block and no rate. The counter never falls below 0.
*/
class WindowFilterBlock
{
public:
    WindowFilterBlock() noexcept;
    ~WindowFilterBlock();

    WindowFilterBlock (const WindowFilterBlock&) = delete;
    WindowFilterBlock& operator= (const WindowFilterBlock&) = delete;

    static int getInstanceCount() noexcept;

private:
    // What a prepared block would hold; its owner never prepares it, so they stay 0.
    [[maybe_unused]] float* window = nullptr;
    [[maybe_unused]] int32_t length = 0;
    [[maybe_unused]] float sampleRate = 0.0f;
};
