// ATK objects for the drawn controls. GTK asks a widget's class for its accessible object; the
// drawn controls share wx's widget class with every other window, so that class's call first
// looks for an object of ours kept with the widget and otherwise makes GTK's as before.
#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>

#include "accessibility.h"
#include "picture_button.h"
#include "progress_bar.h"

namespace app {
namespace {

constexpr const char kAccessibleKey[] = "vz-accessible";
constexpr const char kControlKey[] = "vz-control";

GQuark AccessibleKey() {
  static const GQuark key = g_quark_from_static_string(kAccessibleKey);
  return key;
}

// The class's own call, for every widget without an object of ours.
AtkObject* (*g_classGetAccessible)(GtkWidget*) = nullptr;

AtkObject* GetAccessible(GtkWidget* widget) {
  if (auto* ours = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), AccessibleKey()))) return ours;
  return g_classGetAccessible(widget);
}

// False when another class was routed already (one class only: the drawn controls are all
// wx's plain windows).
bool RouteClassThroughOurs(GtkWidget* widget) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_GET_CLASS(widget);
  if (widgetClass->get_accessible == GetAccessible) return true;
  if (g_classGetAccessible != nullptr) return false;
  g_classGetAccessible = widgetClass->get_accessible;
  widgetClass->get_accessible = GetAccessible;
  return true;
}

// The widget is going: the object, which a client may still hold, lets go of it.
void ForgetWidget(GtkWidget*, gpointer accessible) { gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr); }

wxWindow* ControlOf(gpointer accessible) {
  // The widget goes with its control: while it is there, so is the control.
  if (gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) == nullptr) return nullptr;
  return static_cast<wxWindow*>(g_object_get_data(G_OBJECT(accessible), kControlKey));
}

// A type derived from GTK's widget object with one more ATK interface, filled by `init`.
GType RegisterAccessible(const char* name, GType iface, GInterfaceInitFunc init) {
  GTypeQuery parent;
  g_type_query(GTK_TYPE_WIDGET_ACCESSIBLE, &parent);
  const GTypeInfo info{static_cast<guint16>(parent.class_size), nullptr, nullptr, nullptr, nullptr, nullptr,
                       static_cast<guint16>(parent.instance_size), 0, nullptr, nullptr};
  const GType type = g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, name, &info, GTypeFlags(0));
  const GInterfaceInfo implementation{init, nullptr, nullptr};
  g_type_add_interface_static(type, iface, &implementation);
  return type;
}

// The same, made at the first use.
template <typename Iface, void (*Init)(Iface*)>
GType AccessibleType(const char* name, GType iface) {
  static const GType type = RegisterAccessible(name, iface, reinterpret_cast<GInterfaceInitFunc>(Init));
  return type;
}

// ---- the picture button: a push button with one action ----

gint ButtonActionCount(AtkAction*) { return 1; }

const gchar* ButtonActionName(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }

gboolean ButtonDoAction(AtkAction* action, gint i) {
  auto* button = dynamic_cast<PictureButton*>(ControlOf(action));
  if (i != 0 || button == nullptr || !button->IsEnabled()) return FALSE;
  // The action returns to the caller first; the click runs from the event loop (and not at
  // all once the button is gone).
  button->CallAfter([button] { button->Click(); });
  return TRUE;
}

void ButtonActionInit(AtkActionIface* iface) {
  iface->get_n_actions = ButtonActionCount;
  iface->get_name = ButtonActionName;
  iface->do_action = ButtonDoAction;
}

// ---- the progress bar: a progress bar with a value ----

void BarValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  const auto* bar = dynamic_cast<ProgressBar*>(ControlOf(value));
  if (current) *current = bar ? bar->GetValue() : 0;
  if (text) *text = nullptr;
}

AtkRange* BarRange(AtkValue* value) {
  const auto* bar = dynamic_cast<ProgressBar*>(ControlOf(value));
  return atk_range_new(0, bar ? bar->GetRange() : 0, nullptr);
}

void BarValueInit(AtkValueIface* iface) {
  iface->get_value_and_text = BarValueAndText;
  iface->get_range = BarRange;
}

// Gives `control`'s widget an accessible object of `type` with `role` and `name`.
void Install(wxWindow& control, GType type, AtkRole role, const wxString& name) {
  GtkWidget* widget = control.GetHandle();
  if (widget == nullptr || g_object_get_qdata(G_OBJECT(widget), AccessibleKey()) != nullptr) return;
  if (!RouteClassThroughOurs(widget)) return;
  AtkObject* accessible = ATK_OBJECT(g_object_new(type, "widget", widget, nullptr));
  g_object_set_data(G_OBJECT(accessible), kControlKey, &control);
  atk_object_initialize(accessible, widget);
  atk_object_set_role(accessible, role);
  if (!name.empty()) atk_object_set_name(accessible, name.utf8_str());
  g_signal_connect(widget, "destroy", G_CALLBACK(ForgetWidget), accessible);
  // The widget keeps our object until it is finalised.
  g_object_set_qdata_full(G_OBJECT(widget), AccessibleKey(), accessible, g_object_unref);
}

// "&START_" is read "START".
wxString SpokenName(const wxString& label) {
  wxString name = wxControl::RemoveMnemonics(label);
  while (name.EndsWith("_")) name.RemoveLast();
  return name;
}

}  // namespace

void ExposeToAssistiveTechnology(PictureButton& button) {
  Install(button, AccessibleType<AtkActionIface, ButtonActionInit>("VzPictureButtonAccessible", ATK_TYPE_ACTION),
          ATK_ROLE_PUSH_BUTTON, SpokenName(button.GetLabel()));
}

void ExposeToAssistiveTechnology(ProgressBar& bar) {
  Install(bar, AccessibleType<AtkValueIface, BarValueInit>("VzProgressBarAccessible", ATK_TYPE_VALUE),
          ATK_ROLE_PROGRESS_BAR, wxString());
}

}  // namespace app
