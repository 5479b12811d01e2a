// SPDX-License-Identifier: MIT
#include "bkgndcfg.h"

#include "backgroundplugin.h"

#include "framework/framework.h"
#include "wenlocore/event.h"
#include "wenlocore/host.h"
#include "wenlocore/settings.h"
#include "wenlowidgets/linklabel.h"
#include "wenlowidgets/pictpreview.h"

#include <QEvent>
#include <QFile>
#include <QImageReader>

#include <limits>

using namespace Wenlo;

namespace {

// Where the host's configuration does not name another page.
const char kDefaultSkinsUrl[] = "https://wenlo.example.org/skins/";

FilePreview* createPreview(QWidget* dialog)
{
    return new PictPreview(dialog);
}

// The order must match BackgroundPlugin::Mode, because the index in the combo box is stored
// directly as Position. The texts are only marked for translation here; the constructor translates
// them.
const char* const kPositions[] = {
    QT_TRANSLATE_NOOP("Wenlo", "Contact - left"),
    QT_TRANSLATE_NOOP("Wenlo", "Contact - scale"),
    QT_TRANSLATE_NOOP("Wenlo", "Window - left top"),
    QT_TRANSLATE_NOOP("Wenlo", "Window - left bottom"),
    QT_TRANSLATE_NOOP("Wenlo", "Window - left center"),
    QT_TRANSLATE_NOOP("Wenlo", "Window - scale"),
};

// The number the text starts with; 0 when it starts with no digit. Saturates at `limit`.
unsigned leadingNumber(const QString& text, unsigned limit)
{
    // `limit` must be at least 9, or `limit - digit` below could wrap around.
    unsigned value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        const unsigned digit = unsigned(c.unicode() - '0');
        // Tested before multiplying, so the sum cannot overflow. With a limit of 4294967295 and a
        // value of 429496729, a digit 5 still fits exactly, while a digit 6 returns the limit.
        if (value > (limit - digit) / 10)
            return limit;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

BkgndCfgBase::BkgndCfgBase(QWidget* parent, const char* name, Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    setUpForm(this, name);
}

void BkgndCfgBase::changeEvent(QEvent* event)
{
    retranslateOnLanguageChange(this, event);
    QWidget::changeEvent(event);
}

BkgndCfg::BkgndCfg(QWidget* parent, BackgroundPlugin* plugin)
    : BkgndCfgBase(parent, nullptr, {}), m_plugin(plugin)
{
    edtPicture->setText(QFile::decodeName(m_plugin->data.Background.ptr));
    edtPicture->setStartDir(QFile::decodeName(QByteArray::fromStdString(app_file("pict/"))));
    edtPicture->setTitle(i18n("Select background picture"));
    edtPicture->setFilter(pictureFilter(QImageReader::supportedImageFormats()));
    edtPicture->setFilePreview(createPreview);

    for (const char* text : kPositions)
        cmbPosition->addItem(i18n(text));
    // Qt would clear the selection for an index it does not have; keep the first item.
    if (m_plugin->data.Position.value < unsigned(cmbPosition->count()))
        cmbPosition->setCurrentIndex(int(m_plugin->data.Position.value));

    spnMargin->setMaximum(20);
    // setValue() clamps, but a stored value above INT_MAX must not turn negative first.
    spnMargin->setValue(int(qMin(m_plugin->data.Margin.value, unsigned(spnMargin->maximum()))));

    lblLink->setText(i18n("Get more skins"));
    connect(lblLink, &LinkLabel::click, this, &BkgndCfg::goSkins);
}

// Works in two passes, because whether "jpg" is skipped depends on "jpeg" appearing anywhere in
// the list, even later. Formats "JPG", "PNG", "JPEG" become "*.png *.jpeg *.jpg"; without "jpeg",
// "jpg" keeps its own place.
QString BkgndCfg::pictureFilter(const QList<QByteArray>& formats)
{
    QStringList names;
    for (const QByteArray& format : formats)
        names.append(QString::fromLatin1(format).toLower());

    QStringList patterns;
    // Drops repeats, including names that differed only in case before they were lowered.
    auto add = [&patterns](const QString& name) {
        const QString pattern = QStringLiteral("*.") + name;
        if (!patterns.contains(pattern))
            patterns.append(pattern);
    };
    for (const QString& name : names) {
        // Qt names JPEG twice; its ".jpg" pattern belongs right after ".jpeg".
        if (name == QLatin1String("jpg") && names.contains(QLatin1String("jpeg")))
            continue;
        add(name);
        if (name == QLatin1String("jpeg"))
            add(QStringLiteral("jpg"));
    }
    return i18n("Graphics(%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString BkgndCfg::skinsUrl()
{
    // Trimmed, so a setting of nothing but spaces also falls back to the default page.
    const QString url = hostSetting("SkinsUrl").trimmed();
    return url.isEmpty() ? QString::fromLatin1(kDefaultSkinsUrl) : url;
}

// Stores all three settings before loadPicture(), which reads the file named by Background and
// requests a repaint that uses Position and Margin.
void BkgndCfg::apply()
{
    // With no item selected the index is -1, which would turn into a huge unsigned placement, so
    // the stored one is kept.
    if (cmbPosition->currentIndex() >= 0)
        m_plugin->data.Position.value = unsigned(cmbPosition->currentIndex());
    set_str(&m_plugin->data.Background.ptr, QFile::encodeName(edtPicture->text()).constData());
    // The box shows its digits in its own locale.
    m_plugin->data.Margin.value = leadingNumber(asciiDigits(spnMargin->text(), spnMargin->locale()),
                                                std::numeric_limits<unsigned>::max());
    m_plugin->loadPicture();
}

void BkgndCfg::goSkins()
{
    // The event carries a bare pointer into these bytes, so the array needs a name to outlive
    // process().
    const QByteArray address = skinsUrl().toUtf8();
    Event e(EventOpenUrl, const_cast<char*>(address.constData()));
    e.process();
}
