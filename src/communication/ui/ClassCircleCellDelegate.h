#pragma once
#include "communication/YMTextData.h"

#include <QSharedPointer>
#include <QStringList>

class YMButton;

// The feed screen's side of a class-circle row: every action on the row is
// reported here, with the row's index.
class ClassCircleCellDelegate
{
public:
    virtual ~ClassCircleCellDelegate() = default;
    // The comment button; it carries its row, and its frame is in the row's
    // coordinates.
    virtual void replyAction(YMButton *sender) = 0;
    // The fold button flipped the model's fold state.
    virtual void changeFoldState(const QSharedPointer<YMTextData> &data, int row) = 0;
    // A picture was tapped: the post's picture URLs and the tapped view's
    // tag (9999 plus its index).
    virtual void showImageViewWithImageViews(const QStringList &urls, int tag) = 0;
    // A comment line was tapped outside its links, numbers and names.
    virtual void clickRichText(int row, int replyIndex) = 0;
    // A comment line was pressed long.
    virtual void longClickRichText(int row, int replyIndex) = 0;
    // The delete button of the teacher's own post.
    virtual void DeleteMyMessage(int row) = 0;
};
