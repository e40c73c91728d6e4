#include "NativeDialogs.h"

#include "testDialog.h"

#include <wx/msgdlg.h>

#include <wx/generic/msgdlgg.h>

#include <gtk/gtk.h>

namespace ui_testing {

namespace {

void CollectButtonLabels(GtkWidget* widget, std::vector<std::string>& labels, GtkWidget* button);

void CollectChild(GtkWidget* child, gpointer data)
{
    auto* context = static_cast<std::pair<std::vector<std::string>*, GtkWidget*>*>(data);
    CollectButtonLabels(child, *context->first, context->second);
}

// Every GtkLabel inside a GtkButton, depth first.
void CollectButtonLabels(GtkWidget* widget, std::vector<std::string>& labels, GtkWidget* button)
{
    if (GTK_IS_BUTTON(widget))
        button = widget;
    if (button && GTK_IS_LABEL(widget)) {
        labels.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        std::pair<std::vector<std::string>*, GtkWidget*> context{&labels, button};
        gtk_container_forall(GTK_CONTAINER(widget), CollectChild, &context);
    }
}

} // namespace

std::vector<std::string> ButtonLabelsOf(void* widget)
{
    std::vector<std::string> labels;
    CollectButtonLabels(static_cast<GtkWidget*>(widget), labels, nullptr);
    return labels;
}

wxRect FrameOf(wxWindow& window)
{
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window.GetHandle()));
    if (!gdk)
        return {};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.x, frame.y, frame.width, frame.height};
}

NativeDialogReader::NativeDialogReader(int response, std::function<void(const ShownBox&)> whileShown)
    : m_response(response), m_whileShown(std::move(whileShown))
{
    Register();
}

NativeDialogReader::~NativeDialogReader()
{
    if (m_timer)
        g_source_remove(m_timer);
    Unregister();
}

int NativeDialogReader::Enter(wxDialog* dialog)
{
    if (dynamic_cast<testDialog*>(dialog))
        return wxID_NONE; // the main window's own modal run: left alone
    if (dynamic_cast<wxGenericMessageDialog*>(dialog))
        return wxID_NONE; // drawn by the toolkit, not a GTK dialog: left to the test
    m_dialog = dialog;
    m_ticksMapped = 0;
    // The GTK widget is made after this hook; look once the dialog runs.
    // Some dialogs pass the hook twice on their way in.
    if (!m_timer)
        m_timer = g_timeout_add(50, reinterpret_cast<GSourceFunc>(&NativeDialogReader::OnTimer), this);
    return wxID_NONE; // show it for real
}

int NativeDialogReader::OnTimer(void* self)
{
    auto* reader = static_cast<NativeDialogReader*>(self);
    auto* widget = static_cast<GtkWidget*>(reader->m_dialog->GetHandle());
    // Read once the window manager, if any, has had time to place it.
    if (!widget || !gtk_widget_get_mapped(widget) || ++reader->m_ticksMapped < 4)
        return G_SOURCE_CONTINUE;
    ShownBox box;
    if (auto* message = dynamic_cast<wxMessageDialogBase*>(reader->m_dialog))
        box.text = message->GetMessage().utf8_string();
    box.buttonLabels = ButtonLabelsOf(widget);
    box.frame = FrameOf(*reader->m_dialog);
    reader->buttonLabels = box.buttonLabels;
    if (reader->m_whileShown)
        reader->m_whileShown(box);
    reader->shown.push_back(box);
    const bool messageBox = dynamic_cast<wxMessageDialogBase*>(reader->m_dialog) != nullptr;
    gtk_dialog_response(GTK_DIALOG(widget),
                        messageBox && reader->messageResponse ? reader->messageResponse : reader->m_response);
    reader->m_timer = 0;
    return G_SOURCE_REMOVE;
}

} // namespace ui_testing
