#pragma once
// Controls the preference panes share: font fields, colour wells, radio
// matrices with tags, and the encoding pop-up. Each control is found by its
// object name (the pane's outlet name).

#include "prefpanes/PreferencePane.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLayout;
class QVBoxLayout;

namespace prefwindow {

// Shows a font by its name and size, in that font.
class FontField : public QLineEdit {
    Q_OBJECT
public:
    explicit FontField(QWidget* parent = nullptr);
    QFont chosenFont() const { return m_font; }
    void setChosenFont(const QFont& font);

private:
    QFont m_font;
};

// A swatch of a colour; clicking asks for another (QColorDialog).
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

private:
    void choose();
    QColor m_color;
};

// Radio buttons whose tags are their ids.
class RadioMatrix : public QWidget {
    Q_OBJECT
public:
    explicit RadioMatrix(QWidget* parent = nullptr, bool horizontal = false);
    void addCell(const QString& title, int tag);
    // No cell is selected when none has that tag.
    void selectCellWithTag(int tag);
    // -1 when no cell is selected.
    int selectedTag() const;
    QList<int> tags() const;

private:
    QButtonGroup* m_group;
    QLayout* m_layout;
};

// Fills popUp with the text encodings (item data: the encoding number),
// first a "Default" entry (-1) when asked, and selects encoding. A stored
// encoding not in the list gets an item of its own, so that it is kept.
void setEncoding(QComboBox* popUp, int encoding, bool defaultEntry);
// The selected item's encoding; -1 when none.
int selectedEncoding(const QComboBox* popUp);

// The full-screen text width's segment: the whole part of
// (width × 10 − 4.5), within 0 … segmentCount − 1; -1 without segments.
int segmentForWidth(double width, int segmentCount);
// segment / 10 + 0.5.
double widthForSegment(int segment);

// The common part of the panes: the host, the settings and the builders of
// their controls.
//
// A pane is its module's one root object, so a second window (or the same
// window made again) loads its view anew: the old view is dropped, and a
// view that is gone leaves the pane without a host.
class BasicPane : public prefpanes::PreferencePane {
public:
    QWidget* loadMainView(prefpanes::PreferencePaneHost* host) override;

protected:
    virtual void buildView(QWidget* view, QVBoxLayout* layout) = 0;
    ZaroPreferences& prefs() const;
    prefpanes::PreferencePaneHost* host() const { return m_host; }
    QWidget* view() const { return m_view; }

    static QCheckBox* checkBox(QLayout* layout, const QString& outlet, const QString& title);
    // A font field with its chooser button of tag; the button calls changeFont(tag).
    FontField* fontField(QLayout* layout, const QString& outlet, const QString& title, int tag);
    static ColorWell* colorWell(QLayout* layout, const QString& outlet, const QString& title);
    // A titled box holding a vertical layout.
    static QVBoxLayout* section(QLayout* layout, const QString& title);
    // The font chooser button's action: asks the window to run the font
    // chooser for the field of tag; nothing for tags the pane has none of.
    void changeFontAction(int tag);
    virtual QWidget* fontFieldForTag(int tag) const
    {
        (void)tag;
        return nullptr;
    }

private:
    prefpanes::PreferencePaneHost* m_host = nullptr;
    QPointer<QWidget> m_view;
};

} // namespace prefwindow
