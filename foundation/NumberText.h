// Number and rank texts: money figures with thousands separators, the title of a gold
// amount, and the rank of an experience figure from "ExperienceRank.ini".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDBCFile;

// The decimal text of `value` with a "," between every three digits from the right and a
// leading "-" when negative, cut to size - 1 bytes (nothing written when size < 1).
void FormatCommaNumber(std::int64_t value, char* buffer, std::int32_t size);

// The title of the last record of the gold-title table whose threshold (column 1) is at most
// `amount` (column 2), or "待业" when none is.
std::string GetLevelTitle(std::int64_t amount);
std::string GetLevelTitle(const CDBCFile& table, std::int64_t amount);

// The rank table: section ExperienceRank of "ExperienceRank.ini", lines rank=threshold in
// rising order, where the threshold is the experience at which the next rank begins.
class CExperienceRank {
public:
    // Reads the table from the file (program text path); an unreadable file gives an empty
    // table.
    explicit CExperienceRank(const std::string& path);

    // The threshold of the rank after the one `experience` is in, or 0.
    std::int64_t GetNextRankExp(std::int64_t experience) const;
    // The rank key of `experience`; "" for a table of fewer than two lines.
    std::string GetRankText(std::int64_t experience) const;

private:
    std::vector<std::string> m_Keys;
    std::vector<std::int64_t> m_Values;
};

// The self-info panel's rank state: the signed-in user's rank as large, middle and small
// icons (16, 4 and 1 ranks each) and the experience still needed for the next rank. The
// images are drawn by the panel's owner.
class CSelfInfoPanel {
public:
    // `experience` gives the signed-in user's experience; `invalidate` asks the main window
    // to redraw the panel's area (0, 25)-(309, 75).
    CSelfInfoPanel(std::function<std::int64_t()> experience, std::function<void()> invalidate);

    // The rank table to use (read by the owner from the program folder).
    void SetRankTable(const CExperienceRank* ranks) { m_pRanks = ranks; }

    bool SetLoaded();
    void SetShown(std::uint8_t shown);
    void Update();

    std::uint8_t m_cbShown = 0;
    std::uint8_t m_cbLoaded = 0;
    std::uint32_t m_crColor = 0x00FF3280;
    std::int64_t m_lExperience = 0;
    std::int64_t m_lNeedExperience = 0;
    std::int32_t m_nLargeIcons = 0;
    std::int32_t m_nMiddleIcons = 0;
    std::int32_t m_nSmallIcons = 0;
    std::int32_t m_nRank = 0;

private:
    std::function<std::int64_t()> m_Experience;
    std::function<void()> m_Invalidate;
    const CExperienceRank* m_pRanks = nullptr;
};
