#include "text/regex_object.h"

#include <unicode/uregex.h>

#include <atomic>
#include <chrono>

#include "text/charset.h"
#include "text/text_cut.h"
#include "text/text_edit.h"
#include "text/text_search.h"

namespace {

std::atomic<int> g_budgetMilliseconds{1000};

using Clock = std::chrono::steady_clock;

// ICU calls this every few thousand matching steps; returning false abandons the match.
UBool BeforeDeadline(const void* context, int32_t /*steps*/) {
    const auto* deadline = static_cast<const Clock::time_point*>(context);
    return Clock::now() < *deadline;
}

Clock::time_point BudgetFromNow() {
    return Clock::now() + std::chrono::milliseconds(g_budgetMilliseconds.load());
}

// Drops the engine's pointers into the caller's stack frame: the deadline and the text.
void DetachFromCall(URegularExpression* regex) {
    UErrorCode status = U_ZERO_ERROR;
    uregex_setMatchCallback(regex, nullptr, nullptr, &status);
    uregex_setText(regex, u"", 0, &status);
}

// The 0-based byte offset of `found` in the subject, searched from the engine's UTF-16 index
// read as a byte position: starts at or before the real place, as the unit count never
// exceeds the byte count.
int BytePositionOf(const std::u16string& subject, const GbkText& found, int firstIndex) {
    const int p = FindText(UnitsToGbk(subject, /*compose=*/true), found, firstIndex);
    return p - 1;
}

}  // namespace

struct RegexObject::Engine {
    URegularExpression* regex = nullptr;  // null when the pattern was rejected
    std::u16string pattern;
    bool global = true;

    ~Engine() {
        if (regex != nullptr) uregex_close(regex);
    }
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;

void RegexObject::SetMatchBudgetMilliseconds(int milliseconds) {
    g_budgetMilliseconds = milliseconds;
}

bool RegexObject::Run(const GbkText& pattern, const GbkText& subject, bool caseSensitive,
                      bool multiLine, bool global, bool quotePlaceholder) {
    m_engine.reset();
    m_matches.reset();

    auto engine = std::make_shared<Engine>();
    engine->global = global;
    engine->pattern =
        GbkToUnits(quotePlaceholder ? ReplaceText(pattern, kQuotePlaceholder, "\"") : pattern);
    m_engine = engine;
    m_subject = GbkToUnits(subject);

    uint32_t flags = UREGEX_UNIX_LINES;  // "." excludes only a line feed
    if (!caseSensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (multiLine) flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    engine->regex = uregex_open(engine->pattern.data(), static_cast<int32_t>(engine->pattern.size()),
                                flags, nullptr, &status);
    if (U_FAILURE(status)) {
        engine->regex = nullptr;
        return false;
    }

    const Clock::time_point deadline = BudgetFromNow();
    uregex_setMatchCallback(engine->regex, BeforeDeadline, &deadline, &status);

    const std::u16string& units = m_subject;
    uregex_setText(engine->regex, units.data(), static_cast<int32_t>(units.size()), &status);
    const int32_t groupCount = uregex_groupCount(engine->regex, &status);

    auto matches = std::make_shared<std::vector<Match>>();
    while (U_SUCCESS(status) && uregex_findNext(engine->regex, &status)) {
        Match match;
        const int32_t start = uregex_start(engine->regex, 0, &status);
        const int32_t end = uregex_end(engine->regex, 0, &status);
        match.firstIndex = start;
        match.value = units.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(end - start));
        for (int32_t g = 1; g <= groupCount; ++g) {
            const int32_t gs = uregex_start(engine->regex, g, &status);
            const int32_t ge = uregex_end(engine->regex, g, &status);
            if (gs < 0) {
                match.groups.emplace_back(std::nullopt);
            } else {
                match.groups.emplace_back(units.substr(static_cast<std::size_t>(gs),
                                                       static_cast<std::size_t>(ge - gs)));
            }
        }
        matches->push_back(std::move(match));
        if (!global) break;
    }
    DetachFromCall(engine->regex);
    if (U_FAILURE(status)) return false;  // includes a match abandoned at the deadline

    m_matches = std::move(matches);
    return true;
}

int RegexObject::MatchCount() const {
    return m_matches ? static_cast<int>(m_matches->size()) : 0;
}

GbkText RegexObject::MatchText(int i, int* position) const {
    if (i < 1 || i > MatchCount()) return {};
    const Match& match = (*m_matches)[static_cast<std::size_t>(i - 1)];
    const GbkText text = UnitsToGbk(match.value, /*compose=*/true);
    if (position != nullptr) *position = BytePositionOf(m_subject, text, match.firstIndex);
    return text;
}

GbkText RegexObject::SubmatchText(int i, int j, int* position) const {
    if (i < 1 || i > MatchCount()) return {};
    const Match& match = (*m_matches)[static_cast<std::size_t>(i - 1)];
    if (j < 1 || static_cast<std::size_t>(j) > match.groups.size()) return {};
    const auto& group = match.groups[static_cast<std::size_t>(j - 1)];
    const GbkText text = group ? UnitsToGbk(*group) : GbkText();
    if (position != nullptr) *position = BytePositionOf(m_subject, text, match.firstIndex);
    return text;
}

int RegexObject::SubmatchCount() const {
    if (MatchCount() == 0) return 0;
    return static_cast<int>(m_matches->front().groups.size());
}

GbkText RegexObject::PatternText() const {
    return m_engine ? UnitsToGbk(m_engine->pattern) : GbkText();
}

GbkText RegexObject::ReplaceMatches(const GbkText& replacement) const {
    if (!m_engine || m_engine->regex == nullptr) return {};
    const std::u16string& units = m_subject;
    const std::u16string with = GbkToUnits(replacement);
    UErrorCode status = U_ZERO_ERROR;
    const Clock::time_point deadline = BudgetFromNow();
    uregex_setMatchCallback(m_engine->regex, BeforeDeadline, &deadline, &status);
    uregex_setText(m_engine->regex, units.data(), static_cast<int32_t>(units.size()), &status);
    auto replace = m_engine->global ? uregex_replaceAll : uregex_replaceFirst;
    const int32_t needed = replace(m_engine->regex, with.data(), static_cast<int32_t>(with.size()),
                                   nullptr, 0, &status);
    std::u16string result(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    replace(m_engine->regex, with.data(), static_cast<int32_t>(with.size()), result.data(), needed,
            &status);
    DetachFromCall(m_engine->regex);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    return UnitsToGbk(result);
}
