/*
 * Builds a form of ten one-line edits whose texts go in and come out as one list in row order, and
 * gives the last two edits a menu that can fill them with generated text. A right click remembers
 * the clicked edit and shows the menu; choosing an item calls the function assigned for it and
 * writes the result into the remembered edit. The edits themselves are the only place the texts
 * are held.
 */
#include "app/ui/project_information_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>

namespace qv {

Tprjinf::Tprjinf(QWidget* parent) : QDialog(parent) {
    setObjectName("Tprjinf");
    setWindowTitle("Project information");
    const char* labels[TextCount] = {"   Company",   "   Client",      "  Territory",   "  Project title", "  Project dates",
                                     "  Coordinates", "  Instruments", "  Operators", "",                "" };
    auto* layout = new QFormLayout(this);
    for (int i = 0; i < TextCount; ++i) {
        edits[i] = new QLineEdit(this);
        edits[i]->setObjectName(QString("Edit%1").arg(i + 1));
        edits[i]->setMinimumWidth(420);
        layout->addRow(labels[i], edits[i]);
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Geographyinfo1 = PopupMenu1->addAction("Geography info");
    Geographyinfo1->setObjectName("Geographyinfo1");
    Surveyinfo1 = PopupMenu1->addAction("Survey info");
    Surveyinfo1->setObjectName("Surveyinfo1");
    // The lambda reads the member when the item is chosen, so the sources may be assigned after
    // construction.
    connect(Geographyinfo1, &QAction::triggered, this, [this] { fillPopupTarget(geographyInfo); });
    connect(Surveyinfo1, &QAction::triggered, this, [this] { fillPopupTarget(surveyInfo); });
    // Indexes 8 and 9 are the rows with empty labels. The custom policy replaces the line edit's
    // standard context menu with this signal.
    for (QLineEdit* freeLine : {edits[8], edits[9]}) {
        freeLine->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(freeLine, &QLineEdit::customContextMenuRequested, this,
                [this, freeLine](const QPoint& at) { showPopup(freeLine, at); });
    }
}

void Tprjinf::setTexts(const QStringList& texts) {
    // value(i) gives an empty string past the end of the list: seven texts clear edits 7 to 9, and
    // entries after the tenth are ignored.
    for (int i = 0; i < TextCount; ++i) edits[i]->setText(texts.value(i));
}

QStringList Tprjinf::texts() const {
    QStringList out;
    for (const QLineEdit* edit : edits) out << edit->text();
    return out;
}

void Tprjinf::fillPopupTarget(const std::function<QString()>& source) {
    if (!popupTarget_ || !source) return;
    // Nothing generated (no data, no map service, a cancel) leaves what the user wrote there.
    const QString text = source();
    if (!text.isEmpty()) popupTarget_->setText(text);
}

void Tprjinf::showPopup(QLineEdit* edit, const QPoint& at) {
    // Set before popup(), which returns at once; the item's action runs later and needs the
    // target.
    popupTarget_ = edit;
    Geographyinfo1->setVisible(static_cast<bool>(geographyInfo));
    Surveyinfo1->setVisible(static_cast<bool>(surveyInfo));
    PopupMenu1->popup(edit->mapToGlobal(at));
}

} // namespace qv
