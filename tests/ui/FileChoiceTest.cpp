// Where the file dialog opens and what a choice made there gives a batch:
// never GTK's recently used files, the folder of the last choice in this
// run, and a chosen folder's PDF files.
#include "BatchCommandFixture.h"
#include "NativeDialogs.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/stdpaths.h>

#include <gtk/gtk.h>

using namespace ui_testing;
using namespace testing_support;

namespace {

// The folder GTK's file chooser shows, read while it is on the screen.
std::string ShownFolder(wxFileDialog& files)
{
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(files.GetHandle()));
    std::string shown = folder ? folder : "(none: recently used files)";
    g_free(folder);
    return shown;
}

// Chooses `file` in the chooser on the screen, as a click on it does,
// once GTK has loaded its folder.
void Select(wxFileDialog& files, const fs::path& file)
{
    auto* chooser = GTK_FILE_CHOOSER(files.GetHandle());
    for (int i = 0; i < 200; ++i) {
        gtk_file_chooser_select_filename(chooser, file.c_str());
        gchar* selected = gtk_file_chooser_get_filename(chooser);
        const bool done = selected && file == selected;
        g_free(selected);
        if (done)
            return;
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        wxMilliSleep(10);
    }
    ADD_FAILURE() << "the chooser did not select " << file;
}

// The real chooser: the first time in the documents (or the home folder),
// never in GTK's recently used files; then where the last confirmed
// choice was made, also after a cancelled one.
TEST(FileChoiceTest, OpensInTheDocumentsThenInTheFolderLastUsed)
{
    TempDir other;
    WriteSamplePdf(other / "chosen.pdf");
    testDialog dialog(nullptr, -1);
    static_cast<wxTextCtrl*>(dialog.FindWindow(testDialog::ID_TEXTCTRL2))->ChangeValue("heslo");
    static_cast<wxTextCtrl*>(dialog.FindWindow(testDialog::ID_TEXTCTRL3))->ChangeValue("heslo");
    wxFileDialog& files = *dialog.GetFileDialog();
    std::vector<std::string> openedIn;
    // Accept answers the chooser after choosing a file; Cancel only looks.
    const auto encrypt = [&](int response) {
        NativeDialogReader reader(response, [&](const ShownBox&) {
            if (!files.IsShown())
                return;
            openedIn.push_back(ShownFolder(files));
            if (response == GTK_RESPONSE_ACCEPT)
                Select(files, other / "chosen.pdf");
        });
        reader.messageResponse = GTK_RESPONSE_OK;
        wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(testDialog::ID_BUTTON1));
        dialog.FindWindow(testDialog::ID_BUTTON1)->GetEventHandler()->ProcessEvent(click);
    };
    encrypt(GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(fs::exists(other / "chosen_enc.pdf")) << "the choice made in the chooser was processed";
    encrypt(GTK_RESPONSE_CANCEL);
    encrypt(GTK_RESPONSE_CANCEL);
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    const wxString first = wxDirExists(documents) ? documents : wxGetHomeDir();
    ASSERT_EQ(openedIn.size(), 3u);
    EXPECT_EQ(openedIn[0], wxFileName::DirName(first).GetPath().utf8_string());
    EXPECT_EQ(openedIn[1], other.Path().string()) << "the folder of the confirmed choice";
    EXPECT_EQ(openedIn[2], other.Path().string()) << "a cancelled choice keeps it";
}

// A folder given by the file dialog (typed into its location bar)
// contributes the PDF files inside it, as a dropped folder does; a chosen
// file is taken whatever its name.
TEST_F(BatchCommandTest, AChosenFolderGivesItsPdfFiles)
{
    fs::create_directories(m_dir / "folder" / "inner");
    WriteSamplePdf(m_dir / "folder" / "x.pdf");
    WriteSamplePdf(m_dir / "folder" / "Y.PDF");
    WriteSamplePdf(m_dir / "folder" / "inner" / "z.pdf");
    WriteFile(m_dir / "folder" / "notes.txt", "text");
    fs::copy_file(m_dir / "a.pdf", m_dir / "report");
    Choose({"folder", "report"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage("1 soubor nebyl zpracován, protože nejde o PDF.", "Přeskočené soubory"),
                  ExpectMessage(kEncryptDone, kDone));
    EXPECT_EQ(QpdfPageCount(m_dir / "folder" / "x_enc.pdf", "heslo"), 3);
    EXPECT_EQ(QpdfPageCount(m_dir / "folder" / "Y_enc.pdf", "heslo"), 3);
    EXPECT_EQ(QpdfPageCount(m_dir / "report_enc.pdf", "heslo"), 3);
    EXPECT_FALSE(fs::exists(m_dir / "folder" / "inner" / "z_enc.pdf"));
    EXPECT_FALSE(fs::exists(m_dir / "folder_enc.pdf")) << "the folder is not taken for a damaged file";
}

} // namespace
