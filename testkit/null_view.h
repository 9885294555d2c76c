#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/main_window_view.h"

namespace vantel::testing {

// A window that shows nothing and keeps nothing, for benchmarks that time the work behind it. The
// one box named ticked reads as ticked, whatever is done to it.
class NullView final : public MainWindowView {
  public:
    explicit NullView(std::optional<ControlId> ticked = std::nullopt) : ticked_(ticked) {}

    void SetText(ControlId, std::string_view) override {}
    void SetInt(ControlId, int) override {}
    void Enable(ControlId, bool) override {}
    void EnableCloseMenuItem(bool) override {}
    bool IsChecked(ControlId id) override { return ticked_ == id; }
    void SetChecked(ControlId, bool) override {}
    void SetProgressRange(uint32_t) override {}
    void SetProgressPos(uint32_t) override {}
    void ShowMessage(std::string_view, MessageBoxStyle) override {}
    void ClickReadVersion() override {}

  private:
    std::optional<ControlId> ticked_;
};

}  // namespace vantel::testing
