<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- String tables for the tests: one English text, translated differently by table. -->
<TS version="2.1" language="de_DE">
<context>
    <name>MainMenu</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Hide Toolbar</source>
        <translation>Symbolleiste ausblenden</translation>
    </message>
</context>
<context>
    <name>Windows</name>
    <message>
        <source>Close</source>
        <translation>Zumachen</translation>
    </message>
    <message>
        <source>Multiple
Selection</source>
        <translation>Mehrfach-
auswahl</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name (de):</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Einzelheiten</translation>
    </message>
</context>
<context>
    <name>Toolbar</name>
    <message>
        <source>New Group</source>
        <translation>Neue Gruppe</translation>
    </message>
</context>
</TS>
