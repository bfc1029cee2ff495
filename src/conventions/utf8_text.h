#pragma once

#include <cstddef>
#include <string_view>

namespace zul {

// The length of the well-formed UTF-8 sequence of more than one byte at `at`, 0 where there
// is none: no overlong form, no surrogate, nothing above U+10FFFF.
[[nodiscard]] std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Whether a text is wholly well-formed UTF-8 with at least one sequence of more than one
// byte: what an editor that saves UTF-8 makes of a line with a letter beyond ASCII. Code
// page 437 text can be that by chance ("─é" is the bytes of "Ă"), so this tells only that
// the text looks like UTF-8.
[[nodiscard]] bool LooksLikeUtf8(std::string_view text);

}  // namespace zul
