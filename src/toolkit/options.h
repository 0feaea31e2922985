#pragma once
// The choices of the user that the toolkit follows: the keyboard pointer and the tones.
// The program gives them from its settings whenever those change; a fresh context (and
// ResetContext) starts with the defaults below.

namespace toolkit {

struct Options {
    bool KeyboardPointer = false; // the arrows move the pointer, Space clicks
    bool Sound = true;            // PlayTone is heard
};

void SetOptions(const Options& options);
const Options& CurrentOptions();

} // namespace toolkit
