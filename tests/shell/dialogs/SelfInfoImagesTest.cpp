// The self-info panel's pictures from the shipped skin, and the big number drawn with them.
#include "shell/SelfInfoImages.h"

#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/win32/CodePage.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QPainter>

#include <cstdlib>

namespace {

using widgettest::DialogTest;

// Adds nothing to DialogTest, so the test gets only its set-up and tear-down.
class SelfInfoTest : public DialogTest {};

TEST_F(SelfInfoTest, ThePanelDrawsItsRankIconsAndTheFigure)
{
    CSelfInfoImages images;
    // The skin folder's path goes through Utf8ToGbk before Load gets it.
    ASSERT_TRUE(images.Load(win32::Utf8ToGbk(testsupport::ProgramFolder() + "/Skin")));
    EXPECT_EQ(images.Panel().m_cbLoaded, 1);
    EXPECT_FALSE(images.Png(CSelfInfoImages::kPanelBack).IsNull());

    // Rank 21: one large, one middle and one small icon.
    CSelfInfoPanel& panel = images.Panel();
    panel.m_nRank = 21;
    panel.m_nLargeIcons = 1;
    panel.m_nMiddleIcons = 1;
    panel.m_nSmallIcons = 1;

    QImage canvas(309, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        images.DrawBigNumber(painter, 0, 0, -1234567890123LL);
    }
    // Only when this is set and non-empty is the canvas written out as selfinfo.png in that
    // folder.
    const char* shots = std::getenv("KAVREL_SHOTS");
    if (shots != nullptr && *shots != '\0')
        canvas.save(QString::fromUtf8(shots) + QStringLiteral("/selfinfo.png"));

    int gold = 0, ink = 0;
    const QColor text = Kavrel::ToQColor(Kavrel::SkinAttribute().m_crText);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c(canvas.pixel(x, y));
            // The gold band is x below 8 + 3 * 17 = 59 and y from 6 to 21, so at most 59 * 16 =
            // 944 pixels can count.
            if (x < 8 + 3 * 17 && y >= 6 && y < 22 && c.red() > 200 && c.blue() < 120)
                ++gold;  // the icons are gold, orange and yellow
            // Ink is counted in rows from 24 down, where the summed red, green and blue distance
            // from the skin's text colour is under 120.
            if (y >= 24 && std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                                   std::abs(c.blue() - text.blue()) < 120)
                ++ink;
        }
    }
    // More than 60 pixels in each band means something was drawn in both.
    EXPECT_GT(gold, 60);
    EXPECT_GT(ink, 60);
}

}  // namespace
