// The table's selection and the display's highlight agree, whichever side the operator uses.
#include "tests/size_window/SizeWindowTesting.h"

#include "sizewindow/ParticleTableModel.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

namespace qel::test {
namespace {

// Each test starts with the window open and one execute done, so the table already holds the six
// kept particles.
class SizeWindowSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        station.window->sizeWindow().open();
        station.window->cmdExecute_Click();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // table without checking it.
        ASSERT_NE(station.sizeWindow()->measurement(), nullptr);
        table = station.sizeWindow()->table();
    }

    // Rows are counted as the view shows them, so after sorting they differ from particle indices.
    // The old selection is cleared first, which makes an empty list a plain deselection.
    void selectRows(std::initializer_list<int> rows)
    {
        QItemSelectionModel& selection = *table->selectionModel();
        selection.clearSelection();
        for (const int row : rows)
            selection.select(table->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The colour of particle `index` (of the kept ones) on the display, at its first pixel.
    QRgb shownColourOf(std::size_t index) const
    {
        // The index counts kept particles from zero, so 0 is the one with area 5. The top left
        // pixel belongs to the particle because the grid gives each one at least one full row.
        const DrawnParticle particle = station.kept()[index];
        return station.display().composedImage().pixel(particle.left, particle.top) | 0xff000000u;
    }

    // Clicks the display on the centre of image pixel (x, y).
    void clickImagePixel(int x, int y)
    {
        DisplayWidget& display = station.display();
        const QRect area = display.imageArea();
        ASSERT_FALSE(area.isEmpty());
        const double ratio = display.devicePixelRatioF();
        // The image is 200 by 60 pixels, and adding 0.5 aims at the middle of a pixel. With an
        // area 400 wide starting at 0, x = 74 gives 74.5 * 400 / 200 = 149.
        const QPointF device(area.left() + (x + 0.5) * area.width() / 200.0,
            area.top() + (y + 0.5) * area.height() / 60.0);
        // Mouse events use logical widget coordinates, so the device position is divided by the
        // pixel ratio.
        QTest::mouseClick(&display, Qt::LeftButton, {}, (device / ratio).toPoint());
    }

    RealWorkstation station;
    QTableView* table = nullptr;
};

// Colour of a particle that is not selected, with full alpha to match what shownColourOf returns.
constexpr QRgb blue = 0xff0000ffu;

TEST_F(SizeWindowSelection, SelectedRowsAreHighlightedOnTheDisplay)
{
    EXPECT_EQ(shownColourOf(1), blue);
    // Rows 1 and 3 leave unselected neighbours at 0 and 2, which shows that the highlight does not
    // spread.
    selectRows({1, 3});
    EXPECT_EQ(shownColourOf(0), blue);
    EXPECT_EQ(shownColourOf(1), DisplayWidget::highlightColour);
    EXPECT_EQ(shownColourOf(2), blue);
    EXPECT_EQ(shownColourOf(3), DisplayWidget::highlightColour);
    selectRows({});
    EXPECT_EQ(shownColourOf(1), blue);
    EXPECT_EQ(shownColourOf(3), blue);
}

TEST_F(SizeWindowSelection, TheHighlightFollowsTheParticleWhenTheTableIsSorted)
{
    // Largest area first: row 0 is the last kept particle (area 300).
    table->sortByColumn(1, Qt::DescendingOrder);
    selectRows({0});
    // The answer is in kept order, not view order: view row 0 is particle 5.
    EXPECT_EQ(station.sizeWindow()->selectedParticles(), std::vector<std::size_t> {5});
    EXPECT_EQ(shownColourOf(5), DisplayWidget::highlightColour);
    EXPECT_EQ(shownColourOf(0), blue);
}

TEST_F(SizeWindowSelection, ClickingAParticleOnTheDisplaySelectsItsRow)
{
    // In descending order the areas run 300, 299, 150, 20, so particle 2 (area 20) sits in view
    // row 3. Mixing up view rows and particle indices would select area 150 instead.
    table->sortByColumn(1, Qt::DescendingOrder);
    const DrawnParticle particle = station.kept()[2];
    clickImagePixel(particle.left, particle.top);
    EXPECT_EQ(station.sizeWindow()->selectedParticles(), std::vector<std::size_t> {2});
    // The numbers in the table start at 1, so particle index 2 carries number 3.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].data(ParticleTableModel::sortRole).toDouble(), 3.0); // its number
    EXPECT_EQ(shownColourOf(2), DisplayWidget::highlightColour);

    // The last particle ends at x = 187 and y = 18, so this corner is clear of them all.
    clickImagePixel(199, 59); // the background
    EXPECT_TRUE(station.sizeWindow()->selectedParticles().empty());
    EXPECT_EQ(shownColourOf(2), blue);
}

TEST_F(SizeWindowSelection, ANewImageDropsTheHighlight)
{
    selectRows({1});
    station.window->cmdClear_Click();
    // The station's particle list does not change with the image, so it still tells where the
    // highlight was.
    const DrawnParticle particle = station.kept()[1];
    EXPECT_NE(station.display().composedImage().pixel(particle.left, particle.top) | 0xff000000u,
        DisplayWidget::highlightColour);
}

} // namespace
} // namespace qel::test
