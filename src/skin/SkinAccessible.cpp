/*
 * Presents the drawn regions of the skinned window to accessibility clients as children beside its
 * real child widgets. The window's view numbers the widgets first and the regions after them,
 * makes a region's interface when it is first asked for, and finds it again through the id kept in
 * regions_. A region's interface asks the skin for its current data on each query, and hands
 * clicks back to the skin through the event loop. The two notify functions send their events on
 * those same interfaces, so a client can match an event to the child it already knows.
 */
#include "skin/SkinAccessible.h"

#include <QMetaObject>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "skin/MainWindowSkin.h"

namespace kestran {

namespace {

// RegionKey has equality but no ordering, which std::map needs. The layout is part of the key
// because region numbers repeat between layouts: region 5 is {0, 5} on Main and {1, 5} on
// Advanced.
std::pair<int, int> MapKey(const RegionKey& key) {
  return {static_cast<int>(key.layout), key.region};
}

// Toggle buttons take the default and are plain buttons here; state() tells whether one is down,
// through checkable and checked.
QAccessible::Role AccessibleRole(RegionRole role) {
  switch (role) {
    case RegionRole::PageTab:
      return QAccessible::PageTab;
    case RegionRole::RadioButton:
      return QAccessible::RadioButton;
    case RegionRole::CheckBox:
      return QAccessible::CheckBox;
    case RegionRole::MenuButton:
      return QAccessible::ButtonMenu;
    case RegionRole::Slider:
      return QAccessible::Slider;
    default:
      return QAccessible::Button;
  }
}

// One clickable region. It holds only its key: name, state and place are read from the
// window each time, so they follow the language, the page and the settings.
class RegionAccessible : public DrawnPartAccessible<QWidget>,
                         public QAccessibleActionInterface,
                         public QAccessibleValueInterface {
 public:
  RegionAccessible(QWidget* window, MainWindowSkin* skin, RegionKey key)
      : DrawnPartAccessible(window), skin_(skin), key_(key) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    const auto r = Current();
    return r ? QString::fromStdString(r->name) : QString();
  }

  // Region rectangles are in window coordinates while clients expect screen coordinates, hence the
  // mapping of the corner. The rectangle is empty while the region is not shown.
  QRect rect() const override {
    const auto r = Current();
    if (!r || !owner_) return {};
    return QRect(owner_->mapToGlobal(QPoint(r->rect.x, r->rect.y)),
                 QSize(r->rect.width, r->rect.height));
  }

  QAccessible::Role role() const override {
    const auto r = Current();
    return r ? AccessibleRole(r->role) : QAccessible::Button;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    const auto r = Current();
    // The interface outlives a page change, so a client may still hold a region that is no longer
    // listed. isValid() stays true as long as the window lives; these two flags are what tells the
    // client.
    if (!r) {
      s.invisible = true;
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    // A region has no Qt focus of its own: it counts as focused only when the window has the focus
    // and the skin's ring is on this key.
    s.focused = owner_->hasFocus() && skin_->FocusedRegion() == key_;
    s.disabled = !r->enabled;
    // Tabs report the checked flag as selected, the others as checked. NotifyRegionChanges makes
    // the same split, so change both together.
    if (r->role == RegionRole::PageTab) {
      s.selectable = true;
      s.selected = r->checked;
    } else if (r->checkable) {
      s.checkable = true;
      s.checked = r->checked;
    }
    if (r->role == RegionRole::MenuButton) s.hasPopup = true;
    return s;
  }

  // The casts matter: each base sits at its own address inside the object, and the void pointer
  // loses the type. The value interface is offered only while the region is listed as a slider,
  // since role() falls back to Button otherwise.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::ValueInterface && role() == QAccessible::Slider)
      return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
  }

  // Actions: the click, and moving the keyboard's ring here.
  QStringList actionNames() const override {
    const auto r = Current();
    if (!r) return {};
    QStringList names;
    // A disabled region offers only the focus action. Check boxes name their click "toggle" and
    // the rest "press"; doAction takes either name for the same click.
    if (r->enabled) names << (r->role == RegionRole::CheckBox ? toggleAction() : pressAction());
    names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    if (!owner_ || !Current()) return;
    // Both steps are needed, because state() reports focus only when window focus and ring agree.
    if (name == setFocusAction()) {
      owner_->setFocus(Qt::OtherFocusReason);
      skin_->SetFocusedRegion(key_);
      return;
    }
    if (name != pressAction() && name != toggleAction()) return;
    // Later, from the event loop: a click may open a modal dialog, and the screen reader's
    // call must be answered first.
    QPointer<QWidget> window = owner_;
    MainWindowSkin* skin = skin_;
    // The queued call gets copies and does not capture this object, which may be deleted before
    // the event loop runs it.
    const RegionKey key = key_;
    QMetaObject::invokeMethod(
        owner_.data(),
        [window, skin, key] {
          if (window) skin->ClickRegion(key);
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction() || name == toggleAction()) return {QStringLiteral("Space")};
    return {};
  }

  // The slider's value. Setting it clicks the bar where that value lies (the nearest value a
  // click can give: the bar has fewer pixels than values).
  QVariant currentValue() const override {
    const auto r = Current();
    return r ? QVariant(r->value) : QVariant();
  }
  void setCurrentValue(const QVariant& value) override {
    const auto r = Current();
    // The maximum is a divisor below, and a bar without width has no column to click.
    if (!r || r->role != RegionRole::Slider || r->maximum <= 0 || r->rect.width <= 0) return;
    const int64_t v = std::clamp<int64_t>(value.toLongLong(), 0, r->maximum);
    // The first column whose click gives at least v: (x - left) * maximum / width >= v.
    const int64_t offset = (v * r->rect.width + r->maximum - 1) / r->maximum;
    // With width 100 and maximum 255, the value 128 gives offset 13054 / 255 = 51; column 51
    // yields 130, while column 50 would yield only 127. The value 255 gives offset 100, just past
    // the bar, so it is held to column 99, which yields 252.
    const int x = static_cast<int>(r->rect.x + std::min<int64_t>(offset, r->rect.width - 1));
    QPointer<QWidget> window = owner_;
    MainWindowSkin* skin = skin_;
    const RegionKey key = key_;
    QMetaObject::invokeMethod(
        owner_.data(),
        [window, skin, key, x] {
          if (window) skin->ClickRegionAt(key, x);
        },
        Qt::QueuedConnection);
  }
  QVariant maximumValue() const override {
    const auto r = Current();
    return r ? QVariant(r->maximum) : QVariant();
  }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  // Looks the key up in the skin's list. The result is empty both when the window is gone and when
  // the list lacks the key, so callers handle the two cases alike.
  std::optional<ClickableRegion> Current() const {
    if (!owner_) return std::nullopt;
    for (ClickableRegion& r : skin_->Regions())
      if (r.key == key_) return std::move(r);
    return std::nullopt;
  }

  // Not owned, and not cleared when the window goes: check owner_, directly or through Current(),
  // before using it.
  MainWindowSkin* skin_;
  RegionKey key_;
};

}  // namespace

SkinWindowAccessible::SkinWindowAccessible(QWidget* window, std::function<MainWindowSkin*()> skin)
    : QAccessibleWidget(window, QAccessible::Window), skin_(std::move(skin)) {}

// Without a skin the list is empty, and the tree consists of the child widgets alone.
std::vector<ClickableRegion> SkinWindowAccessible::Regions() const {
  MainWindowSkin* skin = skin_();
  return skin ? skin->Regions() : std::vector<ClickableRegion>();
}

// Region interfaces have no QObject whose destruction would make Qt drop them, so they are
// released here by id.
SkinWindowAccessible::~SkinWindowAccessible() {
  for (const auto& [key, id] : regions_) QAccessible::deleteAccessibleInterface(id);
}

// Registering hands the interface to Qt's cache, which owns it from then on; the map keeps only
// the id. Repeated calls for a key give the same pointer, which indexOfChild relies on.
QAccessibleInterface* SkinWindowAccessible::RegionInterface(const RegionKey& key) const {
  const auto found = regions_.find(MapKey(key));
  if (found != regions_.end()) return QAccessible::accessibleInterface(found->second);
  auto* made = new RegionAccessible(widget(), skin_(), key);
  regions_[MapKey(key)] = QAccessible::registerAccessibleInterface(made);
  return made;
}

int SkinWindowAccessible::childCount() const {
  return QAccessibleWidget::childCount() + static_cast<int>(Regions().size());
}

// With 5 child widgets, index 7 is the region at position 2 of the list. The list follows the page
// shown, so an index may mean another region after a page change.
QAccessibleInterface* SkinWindowAccessible::child(int index) const {
  const int widgets = QAccessibleWidget::childCount();
  if (index < widgets) return QAccessibleWidget::child(index);
  const std::vector<ClickableRegion> regions = Regions();
  const size_t k = static_cast<size_t>(index - widgets);
  if (index < 0 || k >= regions.size()) return nullptr;
  return RegionInterface(regions[k].key);
}

int SkinWindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child) return -1;
  // Regions have no object, so whatever has one is left to the widget part.
  if (child->object()) return QAccessibleWidget::indexOfChild(child);
  const std::vector<ClickableRegion> regions = Regions();
  for (size_t k = 0; k < regions.size(); ++k) {
    const auto found = regions_.find(MapKey(regions[k].key));
    // Looks in the map without making interfaces: one that was never made cannot be the child
    // asked about. A region of another page gives -1, as only listed regions are searched.
    if (found != regions_.end() && QAccessible::accessibleInterface(found->second) == child)
      return QAccessibleWidget::childCount() + static_cast<int>(k);
  }
  return -1;
}

// Child widgets lie on top of the drawn skin, so they are asked first. The point comes in screen
// coordinates and is mapped to the window's before the regions are tested.
QAccessibleInterface* SkinWindowAccessible::childAt(int x, int y) const {
  if (QAccessibleInterface* w = QAccessibleWidget::childAt(x, y)) return w;
  const QPoint p = widget()->mapFromGlobal(QPoint(x, y));
  for (const ClickableRegion& r : Regions())
    if (r.rect.Contains(p.x(), p.y())) return RegionInterface(r.key);
  return nullptr;
}

void NotifyRegionFocus(QWidget* window, const RegionKey& key) {
  if (!QAccessible::isActive() || !window) return;
  // The cast fails when the window's interface is of another kind, and then there are no regions
  // to report.
  auto* tree = dynamic_cast<SkinWindowAccessible*>(QAccessible::queryAccessibleInterface(window));
  if (!tree) return;
  QAccessibleEvent event(tree->RegionInterface(key), QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

// Call it once the change is in effect, because clients answer the events by querying the
// interfaces, which read the current state.
void NotifyRegionChanges(QWidget* window, const std::vector<ClickableRegion>& before,
                         const std::vector<ClickableRegion>& after) {
  if (!QAccessible::isActive() || !window) return;
  auto* tree = dynamic_cast<SkinWindowAccessible*>(QAccessible::queryAccessibleInterface(window));
  if (!tree) return;
  // Keys are compared position by position, so a changed order counts as a reorder too.
  bool sameRegions = before.size() == after.size();
  for (size_t i = 0; sameRegions && i < after.size(); ++i)
    sameRegions = before[i].key == after[i].key;
  if (!sameRegions) {
    QAccessibleEvent reorder(tree, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
  for (const ClickableRegion& now : after) {
    for (const ClickableRegion& was : before) {
      // Regions are paired by key, not by position. One found in only one list gets no event of
      // its own; the reorder event covers it.
      if (!(was.key == now.key)) continue;
      QAccessibleInterface* region = tree->RegionInterface(now.key);
      if (was.checked != now.checked) {
        // The flags set here mark which states changed, not their new values; a client reads those
        // from state().
        QAccessible::State changed;
        if (now.role == RegionRole::PageTab)
          changed.selected = true;
        else
          changed.checked = true;
        QAccessibleStateChangeEvent event(region, changed);
        QAccessible::updateAccessibility(&event);
      }
      if (was.name != now.name) {
        QAccessibleEvent event(region, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
      }
    }
  }
}

}  // namespace kestran
