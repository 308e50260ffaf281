#pragma once
// The reader's basket on one server as a checkable tree (basket, user,
// document, page): refreshes it from the server's XML, keeps check marks
// across refreshes, and sends the order and remove requests for the checked
// pages. GUI thread only.

#include <QMap>
#include <QObject>
#include <QObjectCleanupHandler>
#include <QPointer>
#include <QSharedPointer>
#include <QSet>
#include <QUrl>
#include <QVariantList>

class Connection;
class QStandardItem;
class QStandardItemModel;
namespace Remoting {
class Request;
}

class Basket : public QObject
{
    Q_OBJECT

public:
    // Role 33 holds an item's key (login, document URL, page number), role
    // 34 what the tree sorts by (name, label, page number).
    static constexpr int KeyRole = Qt::UserRole + 1;
    static constexpr int SortRole = Qt::UserRole + 2;

    Basket(const QSharedPointer<Connection> &connection, QObject *parent = nullptr);
    ~Basket() override;

    QStandardItemModel *model() const { return m_model; }
    QSharedPointer<Connection> connection() const { return m_connection; }

    bool hasChecked() const;
    // One map per document with checked pages: "url" (QUrl) and "pages"
    // (the checked page numbers as decimal strings, in row order).
    QVariantList checkedPages() const;
    // True for the first checked document with more checked pages than the
    // reader may order; documentPath and limit then describe it.
    bool checkOrderLimits(QString &documentPath, int &limit) const;

    // Brings the tree under root in line with the server's basket XML: adds
    // what is new, drops what is gone and keeps the check marks of what
    // stays. orderLimits gets each document's page limit, keyed by its
    // decoded path. XML that does not parse reads as an empty basket.
    // Pages past MaxPages are left out; returns whether any were.
    static bool applyXml(const QString &xml, QStandardItem *root, QMap<QString, int> &orderLimits);
    // Pages of a basket listed at most: a basket of millions of pages
    // would otherwise cost gigabytes in the tree.
    static constexpr int MaxPages = 10000;

public Q_SLOTS:
    void refresh();
    void order();
    void removeChecked();

Q_SIGNALS:
    void refreshed();
    void checkedChanged(int checkedPages);
    void error(const QString &message);

protected Q_SLOTS:
    void processBasket(Remoting::Request *request);
    void handleFailure(Remoting::Request *request);
    void cancelRequests();
    void handleCheckState(QStandardItem *item);
    void propagateCheckState(QStandardItem *item);
    void calculateCheckState(QStandardItem *item);
    void countCheckedPages();
    // Cancels a refresh already sent, so its answer is never applied, and
    // leaves a fresh one pending.
    void dropSentRefresh();
    void createRefreshRequest();
    void sendRefreshRequest();

private:
    Remoting::Request *createRequest(const QString &method);
    Remoting::Request *createChangeRequest(const QString &method, const QVariantMap &argument);
    void watchItems(bool watch);
    // The documents under checked users that are themselves checked.
    QList<QStandardItem *> checkedDocuments() const;

    QSharedPointer<Connection> m_connection;

    bool m_refreshLost = false;
    QStandardItemModel *m_model;
    QStandardItem *m_root;
    QMap<QString, int> m_orderLimits;
    QObjectCleanupHandler m_changeRequests;
    QPointer<Remoting::Request> m_sentRefresh;
    QPointer<Remoting::Request> m_pendingRefresh;
};
