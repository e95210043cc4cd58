/*
 * Edits the name and colour of each label, with one grid row per label. buildView creates a colour
 * well and a text field for each and keeps them in two parallel arrays, which willSelect fills
 * from the preferences and willUnselect reads back. Labels count from 1 and array slots from 0, so
 * label n sits in slot n - 1 throughout.
 */
#include "prefpanes/LabelPrefs/LabelPane.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

QIcon LabelPreferencesPref::icon() const
{
    // Three label dots.
    QPixmap picture(32, 32);
    // A new QPixmap has undefined contents, so it is cleared before painting.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor dots[] = {QColor(230, 70, 60), QColor(250, 190, 40), QColor(70, 150, 230)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(dots[i]);
        painter.setPen(Qt::NoPen);
        // Centres at x = 8, 16 and 24 with radius 6 make each later dot cover 4 pixels of the
        // width of the one before.
        painter.drawEllipse(QPointF(8 + 8 * i, 16), 6, 6);
    }
    return QIcon(picture);
}

void LabelPreferencesPref::buildView(QWidget*, QVBoxLayout* layout)
{
    auto* grid = new QGridLayout;
    for (int n = 1; n <= ZaroPreferences::kNumberOfLabels; ++n) {
        auto* well = new prefwindow::ColorWell;
        // Object names count from 1 as well: label 3 has color3 and label3, on grid row 2.
        well->setObjectName(QStringLiteral("color%1").arg(n));
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("label%1").arg(n));
        grid->addWidget(new QLabel(QString::number(n)), n - 1, 0);
        grid->addWidget(well, n - 1, 1);
        grid->addWidget(field, n - 1, 2);
        m_colors[size_t(n - 1)] = well;
        m_labels[size_t(n - 1)] = field;
    }
    layout->addLayout(grid);
}

void LabelPreferencesPref::willSelect()
{
    ZaroPreferences& p = prefs();
    for (int n = 1; n <= ZaroPreferences::kNumberOfLabels; ++n) {
        m_colors[size_t(n - 1)]->setColor(p.labelColor(n));
        m_labels[size_t(n - 1)]->setText(p.labelDescription(n));
    }
}

void LabelPreferencesPref::willUnselect()
{
    ZaroPreferences& p = prefs();
    // Every label, in order; the setter stores only what differs.
    for (int n = 1; n <= ZaroPreferences::kNumberOfLabels; ++n)
        p.setLabel(n, m_labels[size_t(n - 1)]->text(), m_colors[size_t(n - 1)]->color());
}
