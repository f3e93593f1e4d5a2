#include "core/ui/WebView.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>

// A profile made without a storage name is off the record.
WebView::WebView(QWidget *parent)
    : QWebEngineView(parent), m_profile(new QWebEngineProfile), m_page(new QWebEnginePage(m_profile))
{
    setPage(m_page);
}

WebView::~WebView()
{
    // The page goes while the view still stands, the profile after its page.
    delete m_page;
    delete m_profile;
}
