/*
 * Reaches through the toolkit to the GTK widget, to name controls for ATK and to regroup top-level
 * windows.
 */
#include "NativeWindow.h"

#include <wx/window.h>

#include <gtk/gtk.h>

void SetAccessibleName(wxWindow& control, const wxString& name)
{
    if (AtkObject* accessible = gtk_widget_get_accessible(control.GetHandle()))
        atk_object_set_name(accessible, name.utf8_str());
}

void KeepInputWhileMessagesAreOpen(wxWindow& window)
{
    GtkWidget* widget = window.GetHandle();
    // Only a top-level GTK window can join a group.
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(widget));
    g_object_unref(group); // the window keeps it
}
