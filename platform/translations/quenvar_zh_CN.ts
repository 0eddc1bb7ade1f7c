<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- What the Browse dialog shows that Qt's own Chinese catalogue
     (qtbase_zh_CN.qm) has no text for: the types of folders, drives, links
     and other entries. Worded as that catalogue words them elsewhere. -->
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>驱动器</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <comment>All other platforms</comment>
        <translation>快捷方式</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
</TS>
