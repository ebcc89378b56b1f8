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
    float* window = nullptr;
    int32_t length = 0;
    float sampleRate = 0.0f;
};
