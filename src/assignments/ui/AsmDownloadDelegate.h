#pragma once

// What a list row asks of its list: start the download of the row's
// question package. Rows hold their delegate without ownership.
class AsmDownloadDelegate
{
public:
    virtual ~AsmDownloadDelegate() = default;
    virtual void DownLoadAsm(int row) = 0;
};
