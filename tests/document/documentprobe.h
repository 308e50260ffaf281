#pragma once
// A Document whose protected result and fault handlers tests may call with
// answers made by hand, including ones the wire could not easily carry.

#include "document/document.h"
#include "remoting/request.h"

#include <QSignalSpy>

class DocumentProbe : public Document
{
public:
    using Document::Document;
    using Document::handleFailure;
    using Document::processDocumentInformation;
    using Document::processPage;
    using Document::processPagesSizes;
    using Document::processRectangles;
    using Document::processSearchResult;

    // Feeds an answer to one of the handlers above; a page's, once it has
    // been read (off the GUI thread) and announced.
    template <typename Handler>
    void answer(Handler handler, const QVariant &result, const QVariantList &parameters = {})
    {
        Remoting::Request request;
        for (const QVariant &p : parameters)
            request.addParameter(p);
        request.setResult(result);
        QSignalSpy ready(this, &Document::readyPage);
        (this->*handler)(&request);
        if (handler == static_cast<Handler>(&DocumentProbe::processPage) && ready.isEmpty())
            ready.wait(10000);
    }
};
