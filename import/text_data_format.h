#pragma once

// The column-header text data format (".w3d" survey files, ".w2d" line files and the importers'
// hand-over file "tmp.w3d"): the keywords of the header line and the raw-row slots they fill.
// Lines are matched after their letters A-Z have been lower-cased.

#include "core/arrays.h"
#include "core/survey_state.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// How several files are combined by the text data reader; a single file is always CollectSurvey.
enum class MultiFileMode : int {
    CollectSurvey = 0, ///< "Collect survey": all files form one survey
    CollectFrom2D = 1, ///< "Collect from 2D": every file is one 2-D line placed in 3-D
    CollectRes = 2,    ///< "Collect Res": every file adds one resistivity channel
    CollectIp = 3,     ///< "Collect IP": every file adds one IP channel
};

/// Channels that fit the raw row: value of channel k at slot 22 + 2k, weight at 23 + 2k.
inline constexpr int MaxRawChannels = (RawRowWidth - rawcol::Channel0) / 2;

/// The letters A-Z of `text` turned to a-z; every other byte stays as it is.
std::string lowerAscii(std::string_view text);
/// The same, in place.
void lowerAsciiInPlace(std::string& text);

/// The channel index a header word addresses: the text of `word` after the first occurrence of
/// `stem` read with ParseDoubles; -1 when it holds no number, else max(round(n) - 1, 0), halves to
/// even. Indices beyond any raw row are limited to 1000000.
int ChannelIndexFromKeyword(std::string_view stem, std::string_view word);

/// What a header line assigns.
struct HeaderLayout {
    /// Column of every raw-row slot; -1 where no column fills the slot.
    std::array<int, RawRowWidth> column;
    /// "*" in a header word of C1, C2, P1, P2: the electrode is remote in every row of the file.
    std::array<bool, 4> remote{false, false, false, false};
    /// A column that switches signed data on ("sres" and the channel weight words that do).
    bool signedData = false;
    /// (channel index, kind) for every channel value keyword, in column order.
    std::vector<std::pair<int, int>> channelKinds;
    /// Header words whose channel number lies beyond the raw row (channel 40 and above).
    arofstrM channelsBeyondRow;

    HeaderLayout() { column.fill(-1); }
    /// The highest assigned column, -1 when nothing is assigned.
    int maxColumn() const;
};

/// Assigns the columns of a lower-cased header line's words. `channelKeywords`: channel keywords
/// are honoured (a channel line came first, single survey mode); `readEta`: the "eta_a" column is
/// read (every mode but "Collect Res"). For every slot the first matching column wins.
HeaderLayout AssignHeaderColumns(const arofstrM& words, bool channelKeywords, bool readEta);

} // namespace qv
