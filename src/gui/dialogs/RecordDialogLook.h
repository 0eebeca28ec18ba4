#pragma once
// The look and layout of the record window, kept apart from its recording logic: the face
// colour and keys of the program's other dialogs, a label and an accessible name for every
// control (codec, title, elapsed time, level), the level also in dB beside the meter and in
// the meter's accessible description, and a title field wide enough for a title.
// Contract: user-interface thread; call once from the window's constructor after its
// controls exist. The parts become children of the dialog's layout.
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QString;

namespace pd {

struct RecordDialogParts {
    QComboBox* codec;
    QLineEdit* title;
    QLabel* elapsed;
    QProgressBar* level;  // linear peak 0..32767
    QLabel* levelValue;   // filled in here: the level in dB
    QPushButton* key;
};

void ApplyRecordDialogLook(QDialog& dialog, const RecordDialogParts& parts);

// "-12 dB" for a linear peak (0..32767); silence and anything under -60 dB read "-60 dB".
QString LevelInDb(int peak);

// The title field's least width in characters of the dialog's font.
constexpr int kRecordTitleChars = 40;

}  // namespace pd
