#pragma once

// The engine's progress lines as the main program reads them: "[[status]...", "[[step] ...",
// "[[mdupdate]", "[[endcalculation]".

#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Splits engine output into message segments. A segment runs from a "[" to the next "[" that lies
/// at least three characters further on (so an opening "[[" counts once), that second "[" included,
/// or to the end of the text. Text before the first "[" belongs to no segment.
std::vector<std::string_view> EngineSegments(std::string_view text);

/// The text of a segment after its first "]". When that text has at least three characters, a last
/// "]" and then a last "[" (the start of the next segment) become blanks. Empty without a "]".
std::string EngineMessageText(std::string_view segment);

/// Reads the engine's processor report from its first status messages.
/// Result: -1 no report yet, 0 the vector-unit test began ("AVX") but gave no answer,
/// 1 vector instructions available ("AVXyes"), 2 not available ("AVXno" / "noAVX").
class AvxProbe {
public:
    /// Takes the next piece of engine output. Returns true once the report is final (1 or 2).
    bool feed(std::string_view output);
    int result() const { return result_; }

private:
    int result_ = -1;
};

} // namespace qv
