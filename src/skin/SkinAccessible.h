#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "skin/RegionRoles.h"

namespace kestran {

class MainWindowSkin;

// A screen reader's view of a part that a widget draws (a region, a choice): no object and no
// children of its own, its parent the widget's view. Valid while the widget lives.
template <class Owner>
class DrawnPartAccessible : public QAccessibleInterface {
 public:
  explicit DrawnPartAccessible(Owner* owner) : owner_(owner) {}
  bool isValid() const override { return !owner_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return owner_ ? owner_->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return owner_ ? QAccessible::queryAccessibleInterface(owner_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

 protected:
  QPointer<Owner> owner_;
};

// The skinned main window as an accessibility tree: besides its Qt child widgets, one child
// per clickable region of the page shown, with the region's role, name, state and an action
// that does what a click does. Created by the window's accessibility factory; `skin` gives
// the window's skin, or nullptr while the window is still being made.
class SkinWindowAccessible : public QAccessibleWidget {
 public:
  SkinWindowAccessible(QWidget* window, std::function<MainWindowSkin*()> skin);
  ~SkinWindowAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  // The interface of a region (made once per region and kept).
  QAccessibleInterface* RegionInterface(const RegionKey& key) const;

 private:
  std::vector<ClickableRegion> Regions() const;

  std::function<MainWindowSkin*()> skin_;
  mutable std::map<std::pair<int, int>, QAccessible::Id> regions_;
};

// Tells screen readers that the keyboard's ring moved to the region.
void NotifyRegionFocus(QWidget* window, const RegionKey& key);
// Tells screen readers what a click changed: states and names of regions, and the set of
// regions when the page changed.
void NotifyRegionChanges(QWidget* window, const std::vector<ClickableRegion>& before,
                         const std::vector<ClickableRegion>& after);

}  // namespace kestran
