<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Texts</name>
    <message>
        <location filename="../src/core/Texts.cpp" line="+23"/>
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Start</source>
        <translation>Anfang</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Current</source>
        <translation>Aktuell</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>File &quot;%s&quot; not supported</source>
        <translation>Datei „%s“ wird nicht unterstützt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Excerpt|from</source>
        <translatorcomment>The bar is where the counter goes: the name is the phrase with the bar replaced by one space, or by &quot; (N) &quot; once that name is taken, then one space and the input&apos;s name. &quot;Neuer Ausschnitt|aus&quot; gives &quot;Neuer Ausschnitt aus Song.ogg&quot; and &quot;Neuer Ausschnitt (2) aus Song.ogg&quot;: the counter follows the noun, as in &quot;Neuer Ordner (2)&quot;. A bar at either end of the phrase would leave a leading or a double space in the name.</translatorcomment>
        <translation>Neuer Ausschnitt|aus</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Saving</source>
        <translation>Speichere</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cannot replace output file</source>
        <translation>Die Ausgabedatei kann nicht ersetzt werden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Input and output files must be diferent</source>
        <translation>Eingabe- und Ausgabedatei müssen verschieden sein</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>is a directory</source>
        <translation>ist ein Ordner</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Multiple dropped files are not allowed</source>
        <translation>Mehrere abgelegte Dateien sind nicht erlaubt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Integer overflow</source>
        <translation>Ganzzahlüberlauf</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Range check error</source>
        <translation>Fehler bei der Bereichsprüfung</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Class not registered</source>
        <translation>Klasse nicht registriert</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Interface not supported</source>
        <translation>Schnittstelle nicht unterstützt</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>OLE error %.8x</source>
        <translation>OLE-Fehler %.8x</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Error loading previously saved settings file: %s</source>
        <translation>Fehler beim Laden der zuvor gespeicherten Einstellungsdatei: %s</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Would you like to delete it?</source>
        <translation>Möchten Sie sie löschen?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unable to save settings</source>
        <translation>Die Einstellungen können nicht gespeichert werden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Failed to set data for &apos;%s&apos;</source>
        <translation>Daten für „%s“ konnten nicht gesetzt werden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Invalid data type for &apos;%s&apos;</source>
        <translation>Ungültiger Datentyp für „%s“</translation>
    </message>
</context>
</TS>
