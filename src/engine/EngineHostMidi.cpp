// The engine host's MIDI intake: notes, sustain and all-notes-off are timed; the
// continuous controllers reach the engine at once.
#include "engine/EngineHost.h"

#include "engine/SynthEngine.h"

namespace
{
    constexpr float dataScale = 0.007874016f; // 1 / 127

    bool isAllNotesOffController (int controller) noexcept
    {
        // All notes off, omni off, omni on, mono on, poly on.
        return controller >= 123 && controller <= 127;
    }
}

void EngineHost::handleMidiMessage (const uint8_t* bytes, int sampleOffset) noexcept
{
    if (bytes == nullptr)
        return;

    const int status = bytes[0];
    const int channel = status & 0x0F;
    const int data1 = bytes[1] & 0x7F;
    const int data2 = bytes[2] & 0x7F;
    const int offset = sampleOffset < 0 ? 0 : sampleOffset;

    switch (status & 0xF0)
    {
        case 0x90:
            // The level compensation of the voice mode comes in with the next note played.
            stream.setGainMultiplier (pendingGainMultiplier);
            stream.addEvent ({ data1, data2, offset, channel, -1 });
            break;

        case 0x80:
            stream.addEvent ({ data1, 0, offset, channel, -1 });
            break;

        case 0xB0:
            if (data1 == 64)
                stream.addEvent ({ -1, 0, offset, channel, data2 >= 64 ? 1 : 0 });
            else if (isAllNotesOffController (data1))
                stream.addEvent ({ -1, 0, offset, channel, -1 });
            else if (data1 == 1)
                engine->setModWheel ((float) data2 * dataScale, -1);
            else if (data1 == 11)
                engine->setExpression ((float) data2 * dataScale, -1);
            break;

        case 0xA0:
            engine->setPolyPressure ((float) data2 * dataScale, data1, -1);
            break;

        case 0xD0:
            engine->setChannelPressure ((float) data1 * dataScale, -1);
            break;

        case 0xE0:
        {
            const int value = data2 * 128 + data1;
            engine->setPitchBend ((float) value * 0.00006103515625f * 2.0f - 1.0f, -1);
            break;
        }

        default:
            break; // program change, system and real-time messages
    }
}
