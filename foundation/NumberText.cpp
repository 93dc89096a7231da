/*
 * Formats numbers and derives titles and ranks from tables. CSelfInfoPanel pulls experience
 * through its callback and looks up the next threshold and the rank key in the CExperienceRank its
 * owner set. It then splits the rank into icon counts and asks for a redraw. SetShown runs Update
 * only when the shown flag changes.
 */
#include "foundation/NumberText.h"

#include "foundation/DBCFile.h"
#include "foundation/DataTables.h"
#include "foundation/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kNoTitle = "待业";

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // A string of only whitespace has already returned empty; otherwise both ends are cut, so "
    // 12\r" gives "12".
    return text.substr(first, last - first + 1);
}

}  // namespace

void FormatCommaNumber(std::int64_t value, char* buffer, std::int32_t size)
{
    if (buffer == nullptr || size < 1)
        return;
    // Digits from the right, through the unsigned magnitude so the smallest value works.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char reversed[32];
    int n = 0;
    int digits = 0;
    // Tracing -1234567: the digits go in as "765,432,1", the sign makes "765,432,1-", and
    // reversing gives "-1,234,567". At most 20 digits, 6 commas and a sign fit in reversed.
    do {
        if (digits > 0 && digits % 3 == 0)
            reversed[n++] = ',';
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (value < 0)
        reversed[n++] = '-';
    // Truncation keeps the leftmost bytes: size 4 gives "-1,".
    const int length = std::min(n, size - 1);
    for (int i = 0; i < length; ++i)
        buffer[i] = reversed[n - 1 - i];
    buffer[length] = '\0';
}

std::string GetLevelTitle(const CDBCFile& table, std::int64_t amount)
{
    if (table.GetColumnCount() < 2)
        return kNoTitle;
    // Scanning from the last record back returns the first threshold at or below amount, which is
    // the highest one reached when thresholds rise.
    for (std::int32_t r = table.GetRecordCount() - 1; r >= 0; --r) {
        const DBCCell* record = table.GetField(r, 0);
        if (std::int64_t{record[0].nValue} <= amount)
            return table.GetColumnTypes()[1] == DBC_STRING && record[1].pString != nullptr ? record[1].pString : "";
    }
    return kNoTitle;
}

std::string GetLevelTitle(std::int64_t amount)
{
    return GetLevelTitle(GetGoldTitleTable().Table(), amount);
}

CExperienceRank::CExperienceRank(const std::string& path)
{
    CIniFile file;
    // A non-zero result from SetFile is taken as failure and leaves both vectors empty.
    if (file.SetFile(path) != 0)
        return;
    std::vector<std::string> values;
    file.GetSection(m_Keys, values, "ExperienceRank");
    for (const std::string& v : values)
        m_Values.push_back(std::strtoll(v.c_str(), nullptr, 10));
}

std::int64_t CExperienceRank::GetNextRankExp(std::int64_t experience) const
{
    // The last line's threshold is never returned: with thresholds 100, 300, 600, experience 150
    // gives 300, but 400 gives 0.
    for (std::size_t i = 0; i + 1 < m_Values.size(); ++i) {
        if (experience < m_Values[i])
            return m_Values[i];
    }
    return 0;
}

std::string CExperienceRank::GetRankText(std::int64_t experience) const
{
    const std::size_t count = m_Values.size();
    if (count < 2)
        return {};
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (experience < m_Values[i])
            return (m_Values[i] == m_Values[0] || i == 0) ? m_Keys[i] : m_Keys[i - 1];
    }
    return m_Keys[count - 2];
}

CSelfInfoPanel::CSelfInfoPanel(std::function<std::int64_t()> experience, std::function<void()> invalidate)
    : m_Experience(std::move(experience)), m_Invalidate(std::move(invalidate))
{
}

bool CSelfInfoPanel::SetLoaded()
{
    m_cbLoaded = 1;
    return true;
}

void CSelfInfoPanel::SetShown(std::uint8_t shown)
{
    if (shown == m_cbShown)
        return;
    m_cbShown = shown;
    Update();
}

void CSelfInfoPanel::Update()
{
    const std::int64_t experience = m_Experience ? m_Experience() : 0;
    // Recomputes only when the experience changed and a rank table is set; the redraw below is
    // requested every time.
    if (experience != m_lExperience && m_pRanks != nullptr) {
        m_lExperience = experience;
        // The experience comes from the server: a difference past the range stops at its end.
        const std::int64_t next = m_pRanks->GetNextRankExp(experience);
        // On overflow the true difference lies past the range. When experience is negative that
        // difference is a large positive, so the maximum is stored; otherwise the minimum is
        // stored.
        if (__builtin_sub_overflow(next, experience, &m_lNeedExperience))
            m_lNeedExperience = experience < 0 ? std::numeric_limits<std::int64_t>::max()
                                               : std::numeric_limits<std::int64_t>::min();
        // A rank key of the file below 0 would give negative icon counts: it counts as 0.
        m_nRank = std::max(0, std::atoi(Trim(m_pRanks->GetRankText(experience)).c_str()));
        // Rank 37 gives 2 large icons (32), 1 middle (4) and 1 small, which add back up to 37.
        m_nLargeIcons = m_nRank / 16;
        m_nMiddleIcons = (m_nRank % 16) / 4;
        m_nSmallIcons = m_nRank % 4;
    }
    if (m_Invalidate)
        m_Invalidate();
}
