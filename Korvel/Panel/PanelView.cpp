#include "Korvel/Panel/PanelView.h"

#include "Korvel/Panel/Cards.h"
#include "Korvel/Panel/PanelHeader.h"
#include "Korvel/Panel/PanelStyle.h"
#include "Korvel/Panel/PanelWidgets.h"
#include "Korvel/Panel/RunningView.h"
#include "Korvel/Panel/SettingsView.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace korvel {

namespace {

QPalette darkPalette(QPalette p)
{
    QColor text = PanelStyle::primaryText();
    p.setColor(QPalette::Window, PanelStyle::background());
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, PanelStyle::white(0.14f));
    p.setColor(QPalette::AlternateBase, PanelStyle::white(0.17f));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, PanelStyle::white(1, 0.35f));
    p.setColor(QPalette::Button, PanelStyle::white(0.2f));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, PanelStyle::accent());
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, PanelStyle::white(0.2f));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, PanelStyle::white(0.3f));
    p.setColor(QPalette::Midlight, PanelStyle::white(0.25f));
    p.setColor(QPalette::Mid, PanelStyle::white(0.18f));
    p.setColor(QPalette::Dark, PanelStyle::white(0.08f));
    p.setColor(QPalette::Shadow, Qt::black);
    return p;
}

// Drops the cached size answers of every widget and nested layout. A wrapped text that changed, or
// a part shown or hidden, inside a widget that was not on screen yet leaves its ancestors' caches
// stale, and the panel's height would then be the old content's. The review list's rows (inside a
// scroll area) keep theirs: the list's height is fixed.
void invalidateLayouts(QWidget* widget)
{
    widget->updateGeometry();
    if (widget->layout())
        widget->layout()->invalidate();
    if (qobject_cast<QAbstractScrollArea*>(widget))
        return;
    for (auto* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            invalidateLayouts(child);
}

} // namespace

PanelView::PanelView(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setPalette(darkPalette(palette()));
    setAutoFillBackground(false);
    setFixedWidth(PanelStyle::panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_header = new PanelHeader(model);
    m_header->menuAsked = [this](const QPoint& at) {
        if (showAppMenu)
            showAppMenu(at);
    };
    m_preparing = new PreparingView(model);
    m_running = new RunningView(model);
    m_result = new ResultCard(model);
    m_support = new SupportCardView(model);
    m_settings = new SettingsView(model);
    m_setup = stack(this, 16, { m_result, m_support, m_settings });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->setSpacing(0);
    // The height is the hint's (the content at the fixed width), not the sum of the wrapped texts'
    // narrowest minimums, which the default constraint would impose on a top-level view.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_header);
    layout->addSpacing(16);
    layout->addWidget(m_preparing);
    layout->addWidget(m_running);
    layout->addWidget(m_setup);
    // Whatever height the window gives beyond the content stays below it.
    layout->addStretch(1);

    m_changed = m_model.changed.subscribe([this] { scheduleRefresh(); });
    refresh();
}

PanelView::~PanelView() = default;

void PanelView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void PanelView::refresh()
{
    m_refreshPending = false;
    Model::Stage stage = m_model.stage;
    bool preparing = stage == Model::Stage::preparing;
    bool running = stage == Model::Stage::running;
    bool setup = !preparing && !running;
    m_header->refresh();
    m_preparing->setVisible(preparing);
    m_running->setVisible(running);
    m_setup->setVisible(setup);
    if (preparing)
        m_preparing->refresh();
    if (running)
        m_running->refresh();
    if (setup) {
        bool hasResult = m_model.result->has_value();
        m_result->setVisible(hasResult);
        m_support->setVisible(m_model.supportCard.get() != SupportCard::hidden);
        m_settings->setVisible(!hasResult);
        if (hasResult)
            m_result->refresh();
        m_support->refresh();
        if (!hasResult)
            m_settings->refresh();
    }
    invalidateLayouts(this);
}

QSize PanelView::sizeHint() const
{
    // The height that the content needs at the panel's fixed width, wrapped texts included.
    int height = layout()->totalHeightForWidth(PanelStyle::panelWidth);
    if (height < 0) // no wrapped text shown: the plain hint holds
        height = layout()->totalSizeHint().height();
    return QSize(PanelStyle::panelWidth, height);
}

QSize PanelView::minimumSizeHint() const
{
    return sizeHint();
}

void PanelView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), PanelStyle::background());
}

void PanelView::contextMenuEvent(QContextMenuEvent* event)
{
    if (showAppMenu)
        showAppMenu(event->globalPos());
}

void PanelView::keyPressEvent(QKeyEvent* event)
{
    // Return is the start button's shortcut while the settings are shown.
    bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && m_settings->isVisibleTo(this) && m_setup->isVisibleTo(this)) {
        m_model.start();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform reports, as a warning, that it cannot pass a window's size limits on; it
// has no windows to pass them to, and a snapshot run prints nothing else.
void quietSizeHints(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

QImage renderPanel(Model& model, qreal devicePixelRatio)
{
    previousHandler = qInstallMessageHandler(quietSizeHints);
    struct Restore {
        ~Restore() { qInstallMessageHandler(previousHandler); }
    } restore;

    // Shown inside a host that never reaches the screen, so that the layouts run as they do in the
    // panel window; the host has no size limits of its own to hand to a platform window.
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* view = new PanelView(model, &host);
    host.show();
    view->refresh();
    view->layout()->activate();
    view->resize(view->sizeHint());
    host.resize(view->size());
    view->layout()->activate();
    QImage image(view->size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    view->render(&image);
    return image;
}

} // namespace korvel
