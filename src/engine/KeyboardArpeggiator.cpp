/*
 * Turns the held keys into a timed sequence of notes, advanced one engine block per call of
 * tickArpeggiator. Each tick copies a changed key list, advances a clock that alternates between
 * two periods, ends the sounding note when its gate runs out, and on a due step lets
 * stepArpeggiator choose the next key and octave. Notes start through assignVoices and end through
 * releaseNote, with currentNote linking the two. The setters only store values for later ticks,
 * except that setArpTiming can also end the current note.
 */
#include "engine/KeyboardCore.h"

#include <cmath>
#include <limits>

// The arpeggiator: a clock in engine blocks that steps through the held keys.

namespace
{
    // Gate lengths are kept finite: a stopped clock holds its note for at most this long.
    constexpr double kLongestPeriodMs = 60000.0;
}

void KeyboardCore::setArpConfig (int newDirection, int newOctaveCount, int newOctaveRepeats) noexcept
{
    // An unknown direction becomes 0, upwards. The repeat count is stored as given: the counter is
    // raised before it is compared, so 0 or less acts like 1.
    direction = (newDirection >= 0 && newDirection <= 2) ? newDirection : 0;
    octaveCount = newOctaveCount < 1 ? 1 : newOctaveCount;
    octaveRepeats = newOctaveRepeats;
    if (octave >= octaveCount)
        octave = 0;
}

void KeyboardCore::recomputeGateBlocks() noexcept
{
    // Length in blocks, rounded down: 100 ms at 48 samples per ms in blocks of 64 gives 75. The
    // limit keeps the cast within int32_t, where an out-of-range value would be undefined.
    const double blocks = (double) gateMs * (double) samplesPerMs / (double) (blockSize > 0 ? blockSize : 1);
    const double limit = (double) std::numeric_limits<int32_t>::max() / 2.0;
    gateBlocks = std::isfinite (blocks) ? (int32_t) (blocks < 0.0 ? 0.0 : (blocks > limit ? limit : blocks)) : 0;
}

void KeyboardCore::setArpTiming (double rate, double division, double tempo, int sync, float swing, float gate, int keepNotes) noexcept
{
    if (timingBusy != 0)
        return;
    // A call made while this one is still running returns above, and its values are dropped.
    timingBusy = 1;

    // Steps per second. When synced at tempo 120, division 2 gives 4 and division -2 gives 1: a
    // negative division divides the beat rate instead of multiplying it.
    double f = rate;
    if (sync != 0)
    {
        syncRestart = 1;
        // No tempo (0, or not a usable number) keeps the free rate.
        if (tempo != 0.0 && std::isfinite (tempo) && std::isfinite (division) && division != 0.0)
            f = division > 0.0 ? tempo / 60.0 * division : (tempo / 60.0) / std::fabs (division);
    }

    // A rate of 0 (or no number) means no step at all, not an infinite or NaN period.
    clockStopped = ! (f > 0.0) || ! std::isfinite (f);
    // A tiny rate can still overflow the quotient to infinity, which the next check catches.
    double period = clockStopped ? kLongestPeriodMs : 1000.0 / f;
    if (! std::isfinite (period))
        period = kLongestPeriodMs;

    // Swing moves time between the two periods and leaves their sum at twice the plain one: for
    // 250 ms and swing 1, B is 375 ms and A 125 ms.
    const double s = std::isfinite (swing) ? (double) swing * 0.25 : 0.0;
    periodB = 2.0 * (0.5 + s) * period;
    periodA = 2.0 * (0.5 - s) * period;

    float fraction = std::isfinite (gate) ? gate : 0.97f;
    fraction = fraction < 0.01f ? 0.01f : (fraction > 0.97f ? 0.97f : fraction);
    // Measured on the plain period, so with swing a long gate can outlast the short period; the
    // tick then ends the note at the next step.
    gateMs = (float) ((double) fraction * (period < kLongestPeriodMs ? period : kLongestPeriodMs));
    recomputeGateBlocks();
    // A running note is only ever shortened to the new gate, not lengthened.
    if (gateCountdown >= 1 && gateCountdown > gateBlocks)
        gateCountdown = gateBlocks;

    if (keepNotes == 0)
        stopCurrentArpNote();

    timingBusy = 0;
}

void KeyboardCore::setArpSteps (int count) noexcept
{
    if (stepIndex >= count)
        stepIndex = 0;
    // A negative count turns the step table off. Zero leaves it on, with the number of held keys
    // as its length, and a count above kMaxSteps keeps the previous length.
    if (count < 0)
    {
        stepsOn = 0;
        return;
    }
    stepsOn = 1;
    if (count < kMaxSteps + 1)
        stepCount = count;
}

void KeyboardCore::setArpStepLevels (const float* levels, int n, int table) noexcept
{
    if (levels == nullptr || n < 0 || (table != 0 && table != 1))
        return;
    float* dest = table == 0 ? stepLevel : stepLevel2;
    // Entries past n keep their earlier levels.
    for (int i = 0; i < n && i < kMaxSteps; ++i)
        dest[i] = std::isfinite (levels[i]) ? levels[i] : 0.0f;
}

void KeyboardCore::restartClock() noexcept
{
    // One block short of period A, so the next running tick adds msPerBlock and is due at once. It
    // needs the current periodA, so set the timing first.
    phase = periodA - msPerBlock;
    clockState = 0;
}

void KeyboardCore::stopCurrentArpNote() noexcept
{
    if (currentNote > 0)
        releaseNote (currentNote, 0);
    gateCountdown = 0;
    currentNote = -1;
}

void KeyboardCore::updateNoteList() noexcept
{
    const int previousCount = arpCount;

    if (listChanged != 0)
    {
        listChanged = 0;
        // Tested against the old arpCount, which is updated only at the end, because listIndex
        // still refers to the old list.
        const bool hadNote = arpCount > 0 && listIndex >= 0 && listIndex < arpCount;
        const int remembered = hadNote ? arpNote[listIndex] : -1;

        for (int i = 0; i < heldListCount && i < kNumKeys; ++i)
        {
            arpNote[i] = heldListNote[i];
            arpStamp[i] = heldListStamp[i];
            arpVelocity[i] = heldListVelocity[i];
            arpChannel[i] = heldListChannel[i];
        }

        // Keeps the place in the sequence when keys are added or removed around the last played
        // one. If that key itself went up, the index stays and stepArpeggiator brings it into
        // range.
        if (hadNote)
            for (int i = 0; i < heldListCount; ++i)
                if (arpNote[i] == remembered)
                {
                    listIndex = i;
                    break;
                }
    }

    // The last key went up: the next key pressed starts the pattern afresh.
    if (heldListCount == 0 && previousCount != 0)
    {
        restartClock();
        restart = 1;
        stopCurrentArpNote();
    }
    arpCount = heldListCount;
}

void KeyboardCore::writeAccent (KeyboardSignal& accent, const float* levels) noexcept
{
    if (accent.useCount > 0)
    {
        // With the table length taken from the held keys, the step can pass the table's end; it
        // then reads level 0.
        const int i = stepIndex >= 0 && stepIndex < kMaxSteps ? stepIndex : 0;
        accent.fill (levels[i]);
        accent.written = true;
    }
    else
        clearAccentIfWritten (accent);
}

void KeyboardCore::clearAccentIfWritten (KeyboardSignal& accent) noexcept
{
    // The flag limits clearing to the first block after a write.
    if (accent.written)
    {
        accent.written = false;
        accent.clear();
    }
}

void KeyboardCore::tickArpeggiator() noexcept
{
    // 1. Switching on and off.
    if (arpRunning == 0 && arpRequested != 0)
    {
        // The clock waits for the period set with the switch, so the first step comes now.
        arpRunning = 1;
        restartClock();
    }
    else if (arpRunning != 0 && arpRequested == 0)
    {
        if (currentNote > 0)
            releaseNote (currentNote, 0);
        currentNote = -1;
        arpRunning = 0;

        // The keys still down sound again as ordinary notes (only keys really down:
        // the arpeggiator's own list may still hold keys that went up in this block).
        for (int k = 0; k < kNumKeys; ++k)
        {
            // A negative stamp marks a key that is not down.
            if (heldStamp[k] < 0)
                continue;
            assignVoices (k, heldVelocity[k], heldChannel[k]);
            currentNote = k;
        }
    }

    // 2. Follow the held keys.
    updateNoteList();

    if (arpRunning == 0)
    {
        // 3. Off: the clock waits so the first step comes in the first running block.
        restartClock();
        restart = 1;
        stepIndex = 0;
        showStep (0);
        clearAccentIfWritten (accentSignal);
        clearAccentIfWritten (accent2Signal);
    }
    else
    {
        // 4. Clock.
        bool due = false;
        // A stopped clock adds no steps, but the gate below still counts, so the last note ends.
        if (freeRun != 0 && ! clockStopped)
        {
            // State 0 waits for period A, state 2 for B. Subtracting the period instead of zeroing
            // carries the remainder: with B at 375 ms and 2 ms blocks, the step comes at 376 and 1
            // ms counts towards A, so the tempo does not drift.
            phase += msPerBlock;
            if (clockState == 0)
            {
                if (phase >= periodA)
                {
                    due = true;
                    clockState = 2;
                    phase -= periodA;
                }
            }
            else if (phase > periodB)
            {
                due = true;
                clockState = 0;
                phase -= periodB;
            }
        }

        // 5. Gate.
        if (currentNote > 0)
        {
            // Counts the blocks after the start: a gate of 3 passes 2, 1, 0 and releases on the
            // fourth tick.
            --gateCountdown;
            if (gateCountdown < 0)
            {
                releaseNote (currentNote, 0);
                currentNote = -1;
            }
        }
        // Ends the old note before stepArpeggiator overwrites currentNote, which would lose track
        // of it.
        if (due && currentNote > 0)
            stopCurrentArpNote();

        // 6. Step.
        if (due)
        {
            if (arpCount <= 0)
            {
                // Rearming makes every following block due while no key is held, so a new key
                // sounds in the block that first lists it.
                restartClock();
                restart = 1;
                stepIndex = 0;
                showStep (0);
                triggerSignal.clear();
                if (heldCount == 0)
                    gateSignal.clear();
            }
            else if (stepsOn != 0)
            {
                // Written before stepIndex advances, so the accents belong to the note started
                // just below.
                writeAccent (accentSignal, stepLevel);
                writeAccent (accent2Signal, stepLevel2);
                showStep (stepIndex);
                stepArpeggiator();
                ++stepIndex;
                const int wrap = stepCount < 1 ? arpCount : stepCount;
                if (stepIndex >= wrap)
                    stepIndex = 0;
            }
            else
            {
                stepIndex = 0;
                showStep (0);
                stepArpeggiator();
                clearAccentIfWritten (accentSignal);
                clearAccentIfWritten (accent2Signal);
            }
        }
    }

    // 7. Controllers, then glide.
    smoothControllers();
    stepGlide();
}

void KeyboardCore::stepArpeggiator() noexcept
{
    if (arpCount <= 0)
        return;

    // Plays the list octaveRepeats times in each octave before going up: 2 octaves with 2 repeats
    // give 0, 0, 1, 1, then 0 again.
    auto moveOctaveUp = [this] {
        ++repeatCounter;
        if (repeatCounter >= octaveRepeats)
        {
            ++octave;
            repeatCounter = 0;
        }
        if (octave >= octaveCount)
            octave = 0;
    };

    // The list may have shrunk since the last step: never step from beyond its end.
    switch (direction)
    {
        case 1:
            if (restart != 0)
            {
                // One past the end, so the decrement below lands on the last key. The first pass
                // is in octave 0, then it wraps to the top: 3 octaves run 0, 2, 1, 0.
                listIndex = arpCount;
                repeatCounter = 0;
                octave = 0;
            }
            if (listIndex > arpCount)
                listIndex = arpCount;
            --listIndex;
            if (listIndex < 0)
            {
                listIndex = arpCount - 1;
                ++repeatCounter;
                if (repeatCounter >= octaveRepeats)
                {
                    --octave;
                    repeatCounter = 0;
                }
                if (octave < 0)
                    octave = octaveCount - 1;
            }
            break;

        case 2:
            if (restart != 0)
            {
                octave = 0;
                repeatCounter = 0;
                bouncing = 0;
                listIndex = -1;
            }
            if (listIndex > arpCount - 1)
                listIndex = arpCount - 1;
            if (bouncing == 0)
            {
                ++listIndex;
                if (listIndex > arpCount - 1)
                {
                    // Turns without repeating the top key: three keys play 0, 1, 2, 1, then 0 in
                    // the next octave. With one or two keys there is nothing between the ends, so
                    // the turn is already complete and the octave moves now.
                    listIndex = arpCount - 2;
                    bouncing = 1;
                    if (listIndex <= 0)
                    {
                        listIndex = 0;
                        bouncing = 0;
                        moveOctaveUp();
                    }
                }
            }
            else
            {
                --listIndex;
                if (listIndex <= 0)
                {
                    bouncing = 0;
                    listIndex = 0;
                    moveOctaveUp();
                }
            }
            break;

        default:
            if (restart != 0)
            {
                octave = 0;
                repeatCounter = 0;
                listIndex = -1;
            }
            if (listIndex > arpCount - 1)
                listIndex = arpCount - 1;
            ++listIndex;
            if (listIndex > arpCount - 1)
            {
                listIndex = 0;
                moveOctaveUp();
            }
            break;
    }

    if (listIndex < 0 || listIndex >= arpCount)
        listIndex = 0;
    if (octave < 0 || octave >= octaveCount)
        octave = 0;

    restart = 0;
    // The transposed number is kept in currentNote, so the later release names the note that was
    // started: key 57 in octave 2 is 81 for both.
    const int note = arpNote[listIndex] + 12 * octave;
    currentNote = note;
    gateCountdown = gateBlocks;
    assignVoices (note, arpVelocity[listIndex], arpChannel[listIndex]);
}
