#include "document/basket.h"

#include "connection/connection.h"
#include "remoting/fault.h"
#include "remoting/request.h"

#include <QStandardItemModel>
#include <QTextDocument>
#include <QTime>
#include <QXmlStreamReader>

#include <utility>

using Remoting::Request;

namespace {

const QString BasketService = QStringLiteral("Basket");

QStandardItem *checkableItem()
{
    auto *item = new QStandardItem;
    item->setCheckable(true);
    item->setEditable(false);
    item->setCheckState(Qt::Unchecked);
    return item;
}

template <typename Keep>
void removeChildrenUnless(QStandardItem *parent, Keep keep)
{
    for (int row = parent->rowCount() - 1; row >= 0; --row)
        if (!keep(parent->child(row)))
            parent->removeRow(row);
}

int pageCount(QStandardItem *user)
{
    int count = 0;
    for (int row = 0; row < user->rowCount(); ++row)
        count += user->child(row)->rowCount();
    return count;
}

// A parent is checked when all its children are, unchecked when none is;
// the change is carried up as far as it alters anything.
void deriveCheckState(QStandardItem *item)
{
    for (; item; item = item->parent()) {
        int checked = 0;
        int unchecked = 0;
        for (int row = 0; row < item->rowCount(); ++row) {
            const Qt::CheckState state = item->child(row)->checkState();
            checked += state == Qt::Checked;
            unchecked += state == Qt::Unchecked;
        }
        const int children = item->rowCount();
        const Qt::CheckState state = checked == children && children > 0 ? Qt::Checked
                                     : unchecked == children             ? Qt::Unchecked
                                                                         : Qt::PartiallyChecked;
        if (state == item->checkState())
            return;
        item->setCheckState(state);
    }
}

// Documents of one path from different users or addresses share one entry:
// a map cannot carry the same key twice.
void appendPages(QVariantMap &map, const QString &key, const QStringList &pages)
{
    map.insert(key, map.value(key).toStringList() + pages);
}

} // namespace

Basket::Basket(const QSharedPointer<Connection> &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_model(new QStandardItemModel(this))
    , m_root(checkableItem())
{
    m_model->setSortRole(SortRole);
    m_root->setText(tr("Basket"));
    m_model->appendRow(m_root);
    watchItems(true);
    // A refresh the drop took is asked again when the link is back.
    if (m_connection) {
        connect(m_connection.data(), &Connection::reconnected, this, [this] {
            if (std::exchange(m_refreshLost, false))
                refresh();
        });
    }
}

Basket::~Basket() = default;

void Basket::watchItems(bool watch)
{
    if (watch)
        connect(m_model, &QStandardItemModel::itemChanged, this, &Basket::handleCheckState, Qt::UniqueConnection);
    else
        disconnect(m_model, &QStandardItemModel::itemChanged, this, &Basket::handleCheckState);
}

// ---- queries ------------------------------------------------------------------

bool Basket::hasChecked() const
{
    return m_root->checkState() != Qt::Unchecked && m_root->hasChildren();
}

QList<QStandardItem *> Basket::checkedDocuments() const
{
    QList<QStandardItem *> documents;
    for (int u = 0; u < m_root->rowCount(); ++u) {
        QStandardItem *user = m_root->child(u);
        if (user->checkState() == Qt::Unchecked)
            continue;
        for (int d = 0; d < user->rowCount(); ++d)
            if (user->child(d)->checkState() != Qt::Unchecked)
                documents.append(user->child(d));
    }
    return documents;
}

namespace {

QStringList checkedPageNumbers(QStandardItem *document)
{
    QStringList pages;
    for (int p = 0; p < document->rowCount(); ++p)
        if (document->child(p)->checkState() == Qt::Checked)
            pages.append(QString::number(document->child(p)->data(Basket::KeyRole).toInt()));
    return pages;
}

} // namespace

QVariantList Basket::checkedPages() const
{
    QVariantList documents;
    for (QStandardItem *document : checkedDocuments()) {
        const QStringList pages = checkedPageNumbers(document);
        if (!pages.isEmpty())
            documents.append(QVariantMap{{QStringLiteral("url"), document->data(KeyRole).toUrl()},
                                         {QStringLiteral("pages"), pages}});
    }
    return documents;
}

bool Basket::checkOrderLimits(QString &documentPath, int &limit) const
{
    for (QStandardItem *document : checkedDocuments()) {
        const QString path = document->data(KeyRole).toUrl().path(QUrl::FullyDecoded);
        const int documentLimit = m_orderLimits.value(path, 0);
        if (checkedPageNumbers(document).size() > documentLimit) {
            documentPath = path;
            limit = documentLimit;
            return true;
        }
    }
    return false;
}

// ---- requests -----------------------------------------------------------------

Request *Basket::createRequest(const QString &method)
{
    auto *request = new Request(this);
    request->setService(BasketService);
    request->setMethod(method);
    request->setUrgent(true);
    request->setForeground(true);
    connect(request, qOverload<>(&Request::finished), request, &QObject::deleteLater);
    connect(request, qOverload<>(&Request::cancelled), request, &QObject::deleteLater);
    connect(request, qOverload<Request *>(&Request::failed), this, &Basket::handleFailure);
    connect(request, qOverload<>(&Request::failed), this, &Basket::cancelRequests, Qt::QueuedConnection);
    return request;
}

Request *Basket::createChangeRequest(const QString &method, const QVariantMap &argument)
{
    Request *request = createRequest(method);
    request->addParameter(argument);
    // An answered change no longer holds a refresh back, even before its
    // deferred deletion has run.
    connect(request, qOverload<Request *>(&Request::finished), this,
            [this](Request *finished) { m_changeRequests.remove(finished); });
    m_changeRequests.add(request);
    return request;
}

void Basket::refresh()
{
    createRefreshRequest();
    sendRefreshRequest();
}

void Basket::createRefreshRequest()
{
    if (m_sentRefresh || m_pendingRefresh)
        return;
    Request *request = createRequest(QStringLiteral("get"));
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Basket::processBasket);
    connect(request, qOverload<Request *>(&Request::finished), this, [this](Request *finished) {
        if (m_sentRefresh == finished)
            m_sentRefresh = nullptr;
    });
    m_pendingRefresh = request;
}

void Basket::sendRefreshRequest()
{
    // A refresh never overtakes an order or removal still on its way: its
    // answer could show pages the change is about to take away.
    if (!m_pendingRefresh || !m_changeRequests.isEmpty())
        return;
    m_sentRefresh = m_pendingRefresh;
    m_pendingRefresh = nullptr;
    m_connection->sendRequest(m_sentRefresh);
}

void Basket::handleFailure(Request *request)
{
    // A refresh lost with the connection is no server error: it comes again.
    const int code = request->fault().code();
    if (request->method() == QLatin1String("get") && Remoting::Fault::isLinkFailure(code)) {
        m_refreshLost = true;
        return;
    }
    Q_EMIT error(tr("Server error occured (%1). Please, refresh the basket later. If this error repeats, "
                    "contact to your administrator.")
                     .arg(request->fault().code()));
}

void Basket::cancelRequests()
{
    m_changeRequests.clear(); // deletes them
    if (Request *sent = m_sentRefresh) {
        m_sentRefresh = nullptr;
        sent->cancel();
    }
    if (Request *pending = m_pendingRefresh) {
        m_pendingRefresh = nullptr;
        pending->cancel();
    }
}

// ---- refresh answer -----------------------------------------------------------

void Basket::processBasket(Request *request)
{
    watchItems(false);
    m_orderLimits.clear();
    const bool cut = applyXml(request->result().toString(), m_root, m_orderLimits);
    m_model->sort(0, Qt::AscendingOrder);
    const QString stamp = tr("Basket refreshed at %1").arg(QTime::currentTime().toString());
    // Pages past the limit were never read: the tree must not pass for the
    // whole basket.
    m_root->setText(cut ? tr("%1; it holds more pages than shown").arg(stamp) : stamp);

    countCheckedPages();
    watchItems(true);
    Q_EMIT refreshed();
}

namespace {

// The basket as the server's XML gives it, read no further than
// Basket::MaxPages pages.
struct ListedDocument
{
    QString url;
    QString title;
    QString author;
    int maxOrderPages = 0;
    QList<int> pages;
};

struct ListedUser
{
    QString login;
    QString name;
    QList<ListedDocument> documents;
};

struct ListedBasket
{
    QList<ListedUser> users;
    bool cut = false;
};

// Walks the XML once, keeping only the elements a basket has: users under
// the root, their documents, the documents' pages. A document type, or XML
// that breaks before the limit, reads as an empty basket.
ListedBasket readBasket(const QString &xml)
{
    ListedBasket basket;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement()) {
        if (reader.readNext() == QXmlStreamReader::DTD)
            return {};
    }
    int pages = 0;
    while (!basket.cut && reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("user")) {
            reader.skipCurrentElement();
            continue;
        }
        ListedUser user;
        user.login = reader.attributes().value(QLatin1String("login")).toString();
        user.name = reader.attributes().value(QLatin1String("name")).toString();
        while (!basket.cut && reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("document")) {
                reader.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            ListedDocument document;
            document.url = attributes.value(QLatin1String("url")).toString();
            document.title = attributes.value(QLatin1String("title")).toString();
            document.author = attributes.value(QLatin1String("author")).toString();
            document.maxOrderPages = attributes.value(QLatin1String("maxOrderPages")).toInt();
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("page")) {
                    if (pages == Basket::MaxPages) {
                        basket.cut = true;
                        break;
                    }
                    document.pages.append(reader.attributes().value(QLatin1String("page")).toInt());
                    ++pages;
                }
                reader.skipCurrentElement();
            }
            user.documents.append(document);
        }
        basket.users.append(user);
    }
    if (reader.hasError() && !basket.cut)
        return {};
    return basket;
}

// The children of parent by their key, to find each in one step.
template <typename Key>
QHash<Key, QStandardItem *> childrenByKey(QStandardItem *parent)
{
    QHash<Key, QStandardItem *> children;
    for (int row = 0; row < parent->rowCount(); ++row)
        children.insert(parent->child(row)->data(Basket::KeyRole).value<Key>(), parent->child(row));
    return children;
}

// Brings one document's pages in line; returns the pages listed for it.
int applyDocument(QStandardItem *item, const ListedDocument &document, QMap<QString, int> &orderLimits)
{
    QString label;
    if (!document.author.isEmpty())
        label += document.author + QLatin1String(" - ");
    if (!document.title.isEmpty())
        label += document.title + QLatin1String(" - ");
    label += document.url;

    QSet<int> numbers;
    QHash<int, QStandardItem *> pages = childrenByKey<int>(item);
    for (const int number : document.pages) {
        QStandardItem *&pageItem = pages[number];
        if (!pageItem) {
            pageItem = checkableItem();
            pageItem->setText(Basket::tr("Page %1").arg(number));
            pageItem->setData(number, Basket::KeyRole);
            pageItem->setData(number, Basket::SortRole);
            item->appendRow(pageItem);
        }
        numbers.insert(number);
    }
    removeChildrenUnless(item, [&](QStandardItem *p) { return numbers.contains(p->data(Basket::KeyRole).toInt()); });
    deriveCheckState(item);
    // One pass of arg(): a label's own "%1" or "%2" stays as it is.
    const QString text = QStringLiteral("(%2) %1").arg(label, QString::number(numbers.size()));
    item->setText(text);
    // A tool tip that looks like markup is shown as rich text; the label is
    // the server's, so it is turned into rich text that shows it literally.
    item->setToolTip(Qt::convertFromPlainText(text));
    item->setData(label, Basket::SortRole);
    // Keyed like the look-up in checkOrderLimits: by the decoded path, so an
    // encoded or absolute document URL finds its limit.
    const QUrl url(document.url);
    orderLimits.insert(url.path(QUrl::FullyDecoded), document.maxOrderPages);
    return int(document.pages.size());
}

// Brings one user's documents in line; returns the pages listed for them.
int applyUser(QStandardItem *item, const ListedUser &user, QMap<QString, int> &orderLimits)
{
    int pages = 0;
    QSet<QUrl> urls;
    QHash<QUrl, QStandardItem *> documents = childrenByKey<QUrl>(item);
    for (const ListedDocument &document : user.documents) {
        const QUrl url(document.url);
        urls.insert(url);
        QStandardItem *&documentItem = documents[url];
        if (!documentItem) {
            documentItem = checkableItem();
            documentItem->setData(url, Basket::KeyRole);
            item->appendRow(documentItem);
        }
        pages += applyDocument(documentItem, document, orderLimits);
    }
    removeChildrenUnless(item, [&](QStandardItem *d) { return urls.contains(d->data(Basket::KeyRole).toUrl()); });
    deriveCheckState(item);
    item->setText(QStringLiteral("(%2) %1").arg(user.name, QString::number(pages)));
    return pages;
}

} // namespace

bool Basket::applyXml(const QString &xml, QStandardItem *root, QMap<QString, int> &orderLimits)
{
    const ListedBasket basket = readBasket(xml);
    QSet<QString> logins;
    QHash<QString, QStandardItem *> users = childrenByKey<QString>(root);
    for (const ListedUser &user : basket.users) {
        QStandardItem *&item = users[user.login];
        if (!item) {
            item = checkableItem();
            item->setData(user.login, KeyRole);
            item->setData(user.name, SortRole);
            root->appendRow(item);
        }
        // A user without pages is not listed.
        if (applyUser(item, user, orderLimits) != 0)
            logins.insert(user.login);
    }
    removeChildrenUnless(root, [&](QStandardItem *u) { return logins.contains(u->data(KeyRole).toString()); });
    deriveCheckState(root);
    return basket.cut;
}

// ---- check states -------------------------------------------------------------

void Basket::handleCheckState(QStandardItem *item)
{
    watchItems(false);
    propagateCheckState(item);
    if (item->parent())
        calculateCheckState(item->parent());
    countCheckedPages();
    watchItems(true);
}

void Basket::propagateCheckState(QStandardItem *item)
{
    const Qt::CheckState state = item->checkState();
    if (state == Qt::PartiallyChecked)
        return;
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (child->checkState() != state)
            child->setCheckState(state);
        if (child->hasChildren())
            propagateCheckState(child);
    }
}

void Basket::calculateCheckState(QStandardItem *item)
{
    deriveCheckState(item);
}

void Basket::countCheckedPages()
{
    int count = 0;
    for (int u = 0; u < m_root->rowCount(); ++u) {
        QStandardItem *user = m_root->child(u);
        for (int d = 0; d < user->rowCount(); ++d) {
            QStandardItem *document = user->child(d);
            for (int p = 0; p < document->rowCount(); ++p)
                count += document->child(p)->checkState() == Qt::Checked;
        }
    }
    Q_EMIT checkedChanged(count);
}

// ---- order and removal --------------------------------------------------------

void Basket::order()
{
    QVariantMap pages;
    for (QStandardItem *document : checkedDocuments()) {
        const QStringList checked = checkedPageNumbers(document);
        if (!checked.isEmpty())
            appendPages(pages, document->data(KeyRole).toUrl().path(), checked);
    }
    if (pages.isEmpty())
        return;
    Request *request = createChangeRequest(QStringLiteral("order"), pages);
    // A refresh answered before the order would bring the ordered pages back.
    dropSentRefresh();
    m_connection->sendRequest(request);
    // The server empties the whole basket on an order, unchecked pages too.
    m_root->removeRows(0, m_root->rowCount());
    m_root->setCheckState(Qt::Unchecked);
}

void Basket::removeChecked()
{
    QVariantMap removed;
    for (int u = m_root->rowCount() - 1; u >= 0; --u) {
        QStandardItem *user = m_root->child(u);
        if (user->checkState() == Qt::Unchecked)
            continue;
        QVariantMap documents;
        for (int d = user->rowCount() - 1; d >= 0; --d) {
            QStandardItem *document = user->child(d);
            if (document->checkState() == Qt::Unchecked)
                continue;
            const QStringList pages = checkedPageNumbers(document);
            removeChildrenUnless(document, [](QStandardItem *p) { return p->checkState() != Qt::Checked; });
            appendPages(documents, document->data(KeyRole).toUrl().path(), pages);
            if (document->hasChildren())
                document->setText(QStringLiteral("(%1) %2").arg(QString::number(document->rowCount()),
                                                                 document->data(SortRole).toString()));
            else
                user->removeRow(d);
        }
        removed.insert(user->data(KeyRole).toString(), documents);
        if (const int left = pageCount(user))
            user->setText(QStringLiteral("(%1) %2").arg(QString::number(left), user->data(SortRole).toString()));
        else
            m_root->removeRow(u);
    }
    m_root->setCheckState(Qt::Unchecked);

    Request *request = createChangeRequest(QStringLiteral("remove"), removed);
    connect(request, qOverload<Request *>(&Request::succeeded), this, [this](Request *succeeded) {
        m_changeRequests.remove(succeeded);
        sendRefreshRequest();
    });
    // An answer that predates the removal must never be applied.
    dropSentRefresh();
    m_connection->sendRequest(request);
}

void Basket::dropSentRefresh()
{
    if (Request *sent = m_sentRefresh) {
        m_sentRefresh = nullptr;
        sent->cancel();
        createRefreshRequest();
    }
}
