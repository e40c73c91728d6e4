#include "testDialog.h"

#include "AboutText.h"
#include "BatchCommand.h"
#include "BatchDropTarget.h"
#include "MessageBoxes.h"
#include "NativeWindow.h"
#include "UiText.h"

#include "batch/BatchRunner.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/fontmap.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

// The identifiers are allocated in this order at start-up; the order and
// the uneven numbers are part of the window's fixed layout.
const long testDialog::ID_STATICTEXT4 = wxNewId();
const long testDialog::ID_STATICTEXT5 = wxNewId();
const long testDialog::ID_STATICTEXT1 = wxNewId();
const long testDialog::ID_STATICTEXT2 = wxNewId();
const long testDialog::ID_STATICTEXT6 = wxNewId();
const long testDialog::ID_TEXTCTRL2 = wxNewId();
const long testDialog::ID_STATICTEXT7 = wxNewId();
const long testDialog::ID_TEXTCTRL3 = wxNewId();
const long testDialog::ID_CHECKBOX1 = wxNewId();
const long testDialog::ID_BUTTON1 = wxNewId();
const long testDialog::ID_BUTTON2 = wxNewId();
const long testDialog::ID_BUTTON5 = wxNewId();
const long testDialog::ID_BUTTON6 = wxNewId();

wxBEGIN_EVENT_TABLE(testDialog, wxDialog)
wxEND_EVENT_TABLE()

namespace {

constexpr int kBorder = 5;
// In pixels at 96 DPI; FromDIP scales them with the screen's DPI on Windows
// (other ports scale by themselves and keep them as they are).
const wxSize kPasswordFieldSize(120, 21);
const wxSize kButtonSize(150, 30);
constexpr int kCentred = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

wxFont MakeEncryptButtonFont()
{
    wxFontEncoding encoding = wxFontMapper::Get()->CharsetToEncoding("WINDOWS-1250", false);
    if (encoding == wxFONTENCODING_SYSTEM)
        encoding = wxFONTENCODING_DEFAULT;
    // "Terminal" is the face this button has always asked for and keeps on
    // purpose; where it is missing the toolkit substitutes its default face.
    return wxFont(wxFontInfo().Family(wxFONTFAMILY_DEFAULT).FaceName("Terminal").Encoding(encoding));
}

} // namespace

testDialog::testDialog(wxWindow* parent, wxWindowID id)
    : m_workerCount(heslovna::batch::AllCores())
{
    // The window name "id" is fixed by the window's layout, not a placeholder.
    Create(parent, id, ui::Translated(ui::text::kTitle), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "id");

    MainSizer = new wxBoxSizer(wxHORIZONTAL);
    // One fixed column and as many rows as items (six): wxWidgets 3.2 asserts
    // when a grid created for five rows receives a sixth item.
    auto* TextGrid = new wxFlexGridSizer(0, 1, 0, 0);

    HowToText = new wxStaticText(this, ID_STATICTEXT4, ui::Translated(ui::text::kHowTo), wxDefaultPosition,
                                 wxDefaultSize, 0, "ID_STATICTEXT4");
    TextGrid->Add(HowToText, 1, wxALL, kBorder);
    PasswordHintText = new wxStaticText(this, ID_STATICTEXT5, ui::Translated(ui::text::kPasswordHint),
                                        wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT5");
    TextGrid->Add(PasswordHintText, 1, wxALL, kBorder);
    EncryptHintText = new wxStaticText(this, ID_STATICTEXT1, ui::Translated(ui::text::kEncryptHint),
                                       wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1");
    TextGrid->Add(EncryptHintText, 1, wxALL, kBorder);
    DecryptHintText = new wxStaticText(this, ID_STATICTEXT2, ui::Translated(ui::text::kDecryptHint),
                                       wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");
    TextGrid->Add(DecryptHintText, 1, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);

    auto* PasswordRow = new wxFlexGridSizer(1, 4, 0, 0);
    PasswordLabel = new wxStaticText(this, ID_STATICTEXT6, ui::Translated(ui::text::kPasswordLabel),
                                     wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT6");
    PasswordRow->Add(PasswordLabel, 1, kCentred, kBorder);
    PasswordCtrl = new wxTextCtrl(this, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, FromDIP(kPasswordFieldSize),
                                  wxTE_PASSWORD, wxDefaultValidator, "ID_TEXTCTRL2");
    PasswordRow->Add(PasswordCtrl, 1, wxALL, kBorder);
    PasswordAgainLabel = new wxStaticText(this, ID_STATICTEXT7, ui::Translated(ui::text::kPasswordAgainLabel),
                                          wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT7");
    PasswordRow->Add(PasswordAgainLabel, 1, kCentred, kBorder);
    PasswordAgainCtrl = new wxTextCtrl(this, ID_TEXTCTRL3, wxEmptyString, wxDefaultPosition, FromDIP(kPasswordFieldSize),
                                       wxTE_PASSWORD, wxDefaultValidator, "ID_TEXTCTRL3");
    PasswordRow->Add(PasswordAgainCtrl, 1, wxALL, kBorder);
    TextGrid->Add(PasswordRow, 1, wxALL | wxEXPAND, 0);

    StrongCipherCheck = new wxCheckBox(this, ID_CHECKBOX1,
                                       ui::WithAccessKey(ui::text::kStrongCipher, ui::text::kStrongCipherKey),
                                       wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX1");
    StrongCipherCheck->SetValue(false);
    TextGrid->Add(StrongCipherCheck, 1, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    MainSizer->Add(TextGrid, 1, kCentred, kBorder);

    auto* ButtonColumn = new wxBoxSizer(wxVERTICAL);
    EncryptButton = new wxButton(this, ID_BUTTON1, ui::WithAccessKey(ui::text::kEncryptButton, ui::text::kEncryptKey),
                                 wxDefaultPosition, FromDIP(kButtonSize), 0, wxDefaultValidator, "ID_BUTTON1");
    EncryptButton->SetFont(MakeEncryptButtonFont());
    ButtonColumn->Add(EncryptButton, 1, kCentred, kBorder);
    DecryptButton = new wxButton(this, ID_BUTTON2, ui::WithAccessKey(ui::text::kDecryptButton, ui::text::kDecryptKey),
                                 wxDefaultPosition, FromDIP(kButtonSize), 0, wxDefaultValidator, "ID_BUTTON2");
    ButtonColumn->Add(DecryptButton, 1, kCentred, kBorder);
    AboutButton = new wxButton(this, ID_BUTTON5, ui::WithAccessKey(ui::text::kAboutButton, ui::text::kAboutKey),
                               wxDefaultPosition, FromDIP(kButtonSize), 0, wxDefaultValidator, "ID_BUTTON5");
    ButtonColumn->Add(AboutButton, 1, kCentred, kBorder);
    QuitButton = new wxButton(this, ID_BUTTON6, ui::WithAccessKey(ui::text::kQuitButton, ui::text::kQuitKey),
                              wxDefaultPosition, FromDIP(kButtonSize), 0, wxDefaultValidator, "ID_BUTTON6");
    ButtonColumn->Add(QuitButton, 1, kCentred, kBorder);
    MainSizer->Add(ButtonColumn, 0, wxALL, 0);

    SetSizer(MainSizer);
    // Typing goes into the password first; Tab then follows the reading
    // order, which is the order the controls were made in.
    PasswordCtrl->SetFocus();
    // A screen reader names each field after the label beside it.
    SetAccessibleName(*PasswordCtrl, PasswordLabel->GetLabel());
    SetAccessibleName(*PasswordAgainCtrl, PasswordAgainLabel->GetLabel());

    FileDialog = new wxFileDialog(this, ui::Translated(ui::text::kFileDialogMessage), wxEmptyString, wxEmptyString,
                                  ui::Translated(ui::text::kFileDialogWildcard), wxFD_OPEN | wxFD_MULTIPLE,
                                  wxDefaultPosition, wxDefaultSize, "wxFileDialog");
    FileDialog->SetName("wxFileDialog"); // wxGTK does not pass the name on

    MainSizer->Fit(this);
    MainSizer->SetSizeHints(this);

    // Files dropped on either command button run that command; nowhere else.
    EncryptButton->SetDropTarget(new BatchDropTarget(*this, BatchKind::Encrypt));
    DecryptButton->SetDropTarget(new BatchDropTarget(*this, BatchKind::Decrypt));

    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(testDialog::OnEncryptClick));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(testDialog::OnDecryptClick));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(testDialog::OnAboutClick));
    Connect(ID_BUTTON6, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(testDialog::OnQuitClick));

    m_chooseFiles = [this](wxArrayString& paths) { return ShowFileDialog(paths); };
}

testDialog::~testDialog()
{
    // On some ports the file dialog becomes a child of this window and on
    // others it does not; deleting it here is right for both.
    delete FileDialog;
}

bool testDialog::ShowFileDialog(wxArrayString& paths)
{
    // Never GTK's recently used files, where Ctrl+A takes files from all
    // over the disk: the folder of the last choice, else the documents.
    FileDialog->SetDirectory(m_chooserFolder.empty() ? FirstChooserFolder() : m_chooserFolder);
    const bool confirmed = FileDialog->ShowModal() == wxID_OK;
    paths.clear();
    if (confirmed) {
        FileDialog->GetPaths(paths);
        // Where the user was (GTK tells its own folder only once shown).
        if (!paths.empty())
            m_chooserFolder = wxFileName(paths[0]).GetPath();
    }
    return confirmed;
}

wxString testDialog::FirstChooserFolder()
{
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    return wxDirExists(documents) ? documents : wxGetHomeDir();
}

void testDialog::PresetBatch(BatchKind kind, const wxArrayString& files)
{
    m_preset = PresetFiles{kind, files};
    wxButton* command = kind == BatchKind::Encrypt ? EncryptButton : DecryptButton;
    command->SetDefault();
    PasswordCtrl->SetFocus();
}

testDialog::FileChooser testDialog::ChooserFor(BatchKind kind) const
{
    if (!m_preset || m_preset->kind != kind)
        return m_chooseFiles;
    return [files = m_preset->files](wxArrayString& paths) {
        paths = files;
        return true;
    };
}

wxString testDialog::GetPasswordText() const { return PasswordCtrl->GetValue(); }
wxString testDialog::GetPasswordAgainText() const { return PasswordAgainCtrl->GetValue(); }
bool testDialog::IsStrongCipherChecked() const { return StrongCipherCheck->IsChecked(); }

void testDialog::OnAboutClick(wxCommandEvent&)
{
    ShowMessageBox(ui::AboutText(), wxString::FromUTF8(ui::text::kAboutCaption));
}

void testDialog::OnQuitClick(wxCommandEvent&)
{
    Close(true);
}
