#pragma once

// What a library row reports to its list: a tap on its favour button (with
// the favour state the button now shows) or on its download button. `row`
// is the row number the list gave the row when it filled it.
class TLibDownloadDelegate
{
public:
    virtual ~TLibDownloadDelegate() = default;
    virtual void CollectionLib(int row, bool favour) = 0;
    virtual void DownLoadLib(int row) = 0;
};
