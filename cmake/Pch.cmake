# Precompiled headers: the Qt and standard headers nearly every file includes,
# parsed once per group of targets that share their compile flags (widget-free
# libraries, screen libraries, widget-free tests, screen tests) and reused by
# the rest of the group. Most of a build is spent parsing these headers.
option(TC_PCH "Precompile the common Qt headers" ON)

set(TC_PCH_CORE
    <algorithm> <atomic> <cmath> <functional> <memory> <mutex> <optional> <vector>
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QElapsedTimer>
    <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <QtCore/QJsonObject> <QtCore/QJsonValue> <QtCore/QList> <QtCore/QLoggingCategory> <QtCore/QMap>
    <QtCore/QObject> <QtCore/QPointer> <QtCore/QRegularExpression> <QtCore/QSet> <QtCore/QSharedPointer>
    <QtCore/QString> <QtCore/QStringList> <QtCore/QThread> <QtCore/QTimer> <QtCore/QUrl>
    <QtCore/QVariant> <QtGui/QColor> <QtGui/QImage> <QtNetwork/QNetworkReply>)
set(TC_PCH_UI ${TC_PCH_CORE}
    <QtGui/QFont> <QtGui/QFontMetricsF> <QtGui/QMouseEvent> <QtGui/QPainter> <QtGui/QPainterPath>
    <QtGui/QWheelEvent> <QtWidgets/QApplication> <QtWidgets/QHeaderView> <QtWidgets/QLabel>
    <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QScrollArea> <QtWidgets/QScrollBar>
    <QtWidgets/QTableWidget> <QtWidgets/QToolButton> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)
set(TC_PCH_CORE_TEST <QtTest/QtTest> ${TC_PCH_CORE} <QtCore/QTemporaryDir>)
set(TC_PCH_UI_TEST <QtTest/QtTest> ${TC_PCH_UI} <QtCore/QTemporaryDir>)

# tc_pch_owner(<name> <headers-var> <libs...>): a small target that only
# precompiles the headers with the flags the given libraries bring, and writes
# the checksum of the result beside it (<file>.sum). The compiler cache hashes
# that small file instead of the hundreds of megabytes of the precompiled
# headers on every compile, which cost more than a cache hit itself.
function(tc_pch_owner name headers)
    if(NOT TC_PCH)
        return()
    endif()
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_precompile_headers(${name} PRIVATE ${${headers}})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(pch ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.pch)
    else()
        set(pch ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.gch)
    endif()
    add_custom_command(OUTPUT ${pch}.sum
        COMMAND ${CMAKE_COMMAND} -DPCH=${pch} -P ${PROJECT_SOURCE_DIR}/cmake/PchSum.cmake
        DEPENDS ${pch} ${PROJECT_SOURCE_DIR}/cmake/PchSum.cmake VERBATIM)
    add_custom_target(${name}_sum DEPENDS ${pch}.sum)
    add_dependencies(${name}_sum ${name})
endfunction()

# tc_use_pch(<target> <owner>): compile <target> with <owner>'s headers, once
# their checksum is written.
function(tc_use_pch target owner)
    if(TC_PCH AND TARGET ${owner})
        target_precompile_headers(${target} REUSE_FROM ${owner})
        add_dependencies(${target} ${owner}_sum)
        # A program's sources include their own moc output, which leaves its
        # mocs_compilation.cpp empty: loading the precompiled headers for an
        # empty file costs seconds, per program.
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endif()
endfunction()
