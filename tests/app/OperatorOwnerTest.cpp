// The main window hands itself to the operator it is given, whatever kind of operator that is.
#include "app/frmMain.h"

#include <gtest/gtest.h>

#include <memory>

namespace qel::test {
namespace {

class OwnerRecordingOperator final : public Operator {
public:
    explicit OwnerRecordingOperator(QWidget*& owner)
        : m_owner(owner)
    {
    }
    using Operator::message;
    void message(const QString&, MessageIcon, const QString&) override { }
    void setOwnerWindow(QWidget* owner) override { m_owner = owner; }

private:
    QWidget*& m_owner;
};

TEST(OperatorOwner, TheMainWindowHandsItselfToItsOperator)
{
    QWidget* owner = nullptr;
    Surroundings surroundings;
    surroundings.messages = std::make_unique<OwnerRecordingOperator>(owner);
    frmMain window(Components::standard(), std::move(surroundings));
    EXPECT_EQ(owner, &window);
}

} // namespace
} // namespace qel::test
