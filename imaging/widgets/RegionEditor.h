#pragma once

#include "imaging/widgets/QelROI.h"

namespace qel {

// Placeholder until the region editor lands: every Edit is abandoned.
class RegionEditor final : public QelROI {
public:
    void setOwnerWindow(QWidget*) override {}
    void EditMode(bool) override {}
    std::int32_t RegionState() const override { return 0; }
    void Edit(const QelImage&, std::int32_t& result) override { result = 0; }
    void SetRect(const QelRect&) override {}
    void GetRect(QelRect&) const override {}
};

} // namespace qel
