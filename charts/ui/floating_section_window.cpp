/*
 * Builds a stay-on-top window around one model section and draws its creator's outline over the
 * picture. The callback hung on the section's image tool reads OutlinePolygon at each draw, so the
 * outline may be set after construction. The first show centres the window on its parent, and
 * CloseAll closes the open ones.
 */
#include "charts/ui/floating_section_window.h"

#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/window_placement.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace qv {

TImpform::TImpform(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(578, 251);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TModelSection2d1 = new TTModelSection2d(this);
    TModelSection2d1->setObjectName("TModelSection2d1");
    layout->addWidget(TModelSection2d1);
    TModelSection2d1->setInteractions(QCP::Interactions());
    TModelSection2d1->Title->setText(QString());
    TModelSection2d1->ImageTool->afterDraw = [this](QCPPainter* painter) {
        if (OutlinePolygon.empty()) return;
        const QCPAxis* x = TModelSection2d1->xAxis;
        const QCPAxis* z = TModelSection2d1->yAxis;
        // Whole chart pixels, as the picture's cells have them.
        QPolygon line;
        // The real part goes along x and the imaginary part along z; rounding takes pixel 10.6 to
        // 11, where a bare cast would give 10.
        for (const complex& p : OutlinePolygon)
            line << QPoint(static_cast<int>(std::lround(x->coordToPixel(p.re))),
                           static_cast<int>(std::lround(z->coordToPixel(p.im))));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(Qt::black, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(line);
        painter->restore();
    };
}

void TImpform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after hiding, and a window the user has moved must not jump back.
    if (placed_) return;
    placed_ = true;
    CentreWindowOn(*this, parentWidget());
}

void TImpform::CloseAll() {
    // Closing frees a window later; the list is taken first.
    QList<QPointer<TImpform>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TImpform*>(w)) open << form;
    // A QPointer turns null once its window is destroyed, so one freed meanwhile is skipped.
    for (const QPointer<TImpform>& form : open)
        if (form) form->close();
}

} // namespace qv
