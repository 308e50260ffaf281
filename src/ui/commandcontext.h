#pragma once
// What the viewer's commands work on: the open document, the reader's
// basket, and the window their dialogs belong to. The viewer implements
// it; tests hand in a small fake.

#include <QSharedPointer>

class Basket;
class Document;
class QWidget;

class CommandContext
{
public:
    virtual ~CommandContext() = default;
    // Null when no document is open.
    virtual QSharedPointer<Document> document() const = 0;
    // Null before a server is chosen.
    virtual Basket *basket() const = 0;
    virtual QWidget *dialogParent() const = 0;
};
