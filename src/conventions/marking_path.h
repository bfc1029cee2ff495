#pragma once

namespace zul {

// How the line reader searches a block for CRs, LFs and the bytes that need judging: with the
// widest vector unit the machine has, or byte by byte. Every way finds the same bytes.
enum class MarkingPath { kPortable, kSse2, kAvx2, kAvx512 };

}  // namespace zul
