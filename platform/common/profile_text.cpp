/*
 * Reads and edits settings text held in memory and leaves file access to the caller. The text is
 * first cut into line records holding offsets and views, and one search over them serves both
 * reading and writing, so a write replaces the very line that a read would find. Edits splice the
 * original text at those offsets, which is how untouched lines keep their exact bytes. The views
 * point into the caller's text and a match points into the vector of lines, so both must outlive
 * their use.
 */
#include "platform/common/profile_text.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vantel::platform {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Changes only ASCII letters and ignores the locale, so the bytes of UTF-8 names compare exactly.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

enum class LineKind { Section, Key, Other };

// Offsets count from the start of the whole text: "k=v\r\n" at 0 has end 3 and next 5. A last line
// with no newline has next equal to the text size.
struct Line {
    size_t begin = 0;
    size_t end = 0;   // end of the content: before "\r\n" or "\n"
    size_t next = 0;  // start of the following line
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed
    // Works because ParseLine puts the content of an unrecognised line into value; a comment
    // therefore counts as non-blank.
    bool IsBlank() const { return kind == LineKind::Other && name.empty() && value.empty(); }
};

Line ParseLine(std::string_view text, size_t begin) {
    Line line;
    line.begin = begin;
    const size_t newline = text.find('\n', begin);
    line.next = newline == std::string_view::npos ? text.size() : newline + 1;
    line.end = newline == std::string_view::npos ? text.size() : newline;
    // The begin check keeps an empty line from looking at the byte before it.
    if (line.end > begin && text[line.end - 1] == '\r') {
        --line.end;
    }
    const std::string_view content = Trim(text.substr(begin, line.end - begin));
    if (content.empty()) {
        return line;
    }
    if (content.front() == '[') {
        const std::string_view inside = content.substr(1);
        line.kind = LineKind::Section;
        // Without a ']' find returns npos and substr takes the rest, so "[name" still opens the
        // section. Text after the ']' is ignored.
        line.name = Trim(inside.substr(0, inside.find(']')));
        return line;
    }
    // The first '=' splits the line, so "a=b=c" has the value "b=c". A line ";k=v" becomes a key
    // named ";k", which does not match "k".
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        line.value = content;  // not blank, but neither a section nor a key
        return line;
    }
    line.kind = LineKind::Key;
    line.name = Trim(content.substr(0, equals));
    line.value = Trim(content.substr(equals + 1));
    return line;
}

std::vector<Line> ParseLines(std::string_view text) {
    std::vector<Line> lines;
    // Every line consumes at least one byte, so the loop ends. Empty text gives no lines, and a
    // final newline adds no empty one.
    for (size_t at = 0; at < text.size();) {
        lines.push_back(ParseLine(text, at));
        at = lines.back().next;
    }
    return lines;
}

// A file written on Windows keeps its "\r\n" when lines are added.
std::string_view LineEndOf(std::string_view text) {
    // The first newline decides for the whole text, even if later lines end differently.
    const size_t newline = text.find('\n');
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

// A last line cut off after its CR gets only the LF it lacks: a second CR would become part of it.
void EndLastLine(std::string& out, std::string_view eol) {
    if (!out.empty() && out.back() != '\n') {
        out.append(out.back() == '\r' ? "\n" : eol);
    }
}

struct Match {
    const Line* key = nullptr;            // the first matching key line
    const Line* lastOfSection = nullptr;  // last non-blank line of the first matching section
};

// Looks for the key in every section of that name, but lets only the first such section set the
// place for a new key. When the key is found the search stops early, so lastOfSection may then
// fall short of the section's end; callers must test key first.
Match FindKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Match match;
    bool inSection = false;
    bool inFirstSection = false;
    for (const Line& line : lines) {
        if (line.kind == LineKind::Section) {
            inSection = SameName(line.name, section);
            inFirstSection = inSection && match.lastOfSection == nullptr;
            if (inFirstSection) {
                // Starting at the header gives an empty section an insertion point, and marks the
                // first section as found for later headers.
                match.lastOfSection = &line;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (line.kind == LineKind::Key && SameName(line.name, key)) {
            match.key = &line;
            return match;
        }
        // Blank lines do not move the insertion point, so a new key lands above the gap before the
        // next section.
        if (inFirstSection && !line.IsBlank()) {
            match.lastOfSection = &line;
        }
    }
    return match;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    const std::vector<Line> lines = ParseLines(text);
    const Match match = FindKey(lines, section, key);
    if (match.key == nullptr) {
        return std::nullopt;
    }
    std::string_view value = match.key->value;
    // The size check keeps a lone quote from counting as both ends of a pair. "'quoted'x" stays
    // whole because its ends differ.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

bool IsStorableProfileEntry(std::string_view section, std::string_view key,
                            std::string_view value) {
    constexpr std::string_view kLineBreaks = "\r\n";
    return section.find_first_of(kLineBreaks) == std::string_view::npos &&
           key.find_first_of(kLineBreaks) == std::string_view::npos &&
           value.find_first_of(kLineBreaks) == std::string_view::npos &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos;
}

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
    const std::vector<Line> lines = ParseLines(text);
    const Match match = FindKey(lines, section, key);
    const std::string_view eol = LineEndOf(text);
    std::string keyLine = std::string(key) + "=" + std::string(value);
    std::string out;
    // The 8 spare bytes cover the longest case, a new section: two brackets and three "\r\n".
    out.reserve(text.size() + section.size() + keyLine.size() + 8);

    if (match.key != nullptr) {
        // Replaces from begin to end, so the line keeps its own line end but loses its indentation
        // and the blanks around '=': "  k = old\r\n" becomes "k=new\r\n".
        out.append(text.substr(0, match.key->begin));
        out.append(keyLine);
        out.append(text.substr(match.key->end));
        return out;
    }
    if (match.lastOfSection != nullptr) {
        const Line& last = *match.lastOfSection;
        // Copies through the line end of the last line; if the text stops there without one,
        // EndLastLine supplies it so that the key does not join that line.
        out.append(text.substr(0, last.next));
        EndLastLine(out, eol);
        out.append(keyLine).append(eol);
        out.append(text.substr(last.next));
        return out;
    }
    out.append(text);
    EndLastLine(out, eol);
    out.append("[").append(section).append("]").append(eol);
    out.append(keyLine).append(eol);
    return out;
}

int LeadingInteger(std::string_view value) {
    size_t at = 0;
    bool negative = false;
    if (at < value.size() && (value[at] == '-' || value[at] == '+')) {
        negative = value[at] == '-';
        ++at;
    }
    constexpr int64_t kMax = std::numeric_limits<int>::max();
    constexpr int64_t kMin = std::numeric_limits<int>::min();
    int64_t magnitude = 0;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (value[at] - '0');
        // Clamping after each digit keeps the next multiplication far inside 64 bits. The cap is
        // 2147483648: negated it is exactly the lowest int, and positive it is cut to 2147483647
        // below.
        if (magnitude > kMax + 1) {
            magnitude = kMax + 1;  // enough to saturate either way
        }
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > kMax) {
        return static_cast<int>(kMax);
    }
    if (signedValue < kMin) {
        return static_cast<int>(kMin);
    }
    return static_cast<int>(signedValue);
}

}  // namespace vantel::platform
