<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TAbout</name>
    <message>
        <location filename="../src/ui/QuorvaneAbout.cpp" line="+49"/>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Quorvane - Version 1.1.7</source>
        <translation>Quorvane - Version 1.1.7</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>© 2026 The Quorvane developers</source>
        <translation>© 2026 Die Quorvane-Entwickler</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Built on Qt, GStreamer, libogg and libvorbis</source>
        <translation>Aufgebaut auf Qt, GStreamer, libogg und libvorbis</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Free software under the GNU GPL, version 3 or later, with no warranty.</source>
        <translation>Freie Software unter der GNU GPL, Version 3 oder später, ohne jede Gewährleistung.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TQuorvaneOptions</name>
    <message>
        <location filename="../src/ui/QuorvaneOptions.cpp" line="+108"/>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Precision</source>
        <translation>&amp;Schrittweite</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Position increment while moving forward or backward (it doesn´t change trackbar increment)</source>
        <translation>Positionsschritt beim Vor- und Zurückgehen (ändert nicht die Schrittweite des Schiebereglers)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>thousandth</source>
        <translation>Tausendstel</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>hundredth</source>
        <translation>Hundertstel</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>tenth</source>
        <translation>Zehntel</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>P&amp;layback</source>
        <translation>&amp;Wiedergabe</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>S&amp;top when end is reached.</source>
        <translation>Am &amp;Ende anhalten.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Stop when moving to track end (reopen file to take effect)</source>
        <translation>Beim Erreichen des Titelendes anhalten (wirkt nach erneutem Öffnen der Datei)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Stop when moving trackbar.</source>
        <translation>Beim &amp;Verschieben des Schiebereglers anhalten.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Moving the trackbar will stop playback</source>
        <translation>Das Verschieben des Schiebereglers hält die Wiedergabe an</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;GUI</source>
        <translation>&amp;Benutzeroberfläche</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Remember window position.</source>
        <translation>&amp;Fensterposition merken.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Window will restore its last position and size</source>
        <translation>Das Fenster erhält beim nächsten Start seine letzte Position und Größe zurück</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Next time restore default layout.</source>
        <translation>Beim nächsten Start Standard&amp;layout wiederherstellen.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Erase custom layout (restart program to take effect)</source>
        <translation>Löscht die angepasste Anordnung (wirkt nach einem Neustart des Programms)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>C&amp;ustomize...</source>
        <translation>An&amp;passen...</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Customize toolbar and menu items</source>
        <translation>Werkzeugleiste und Menüeinträge anpassen</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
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
        <location line="+3"/>
        <source>Excerpt|from</source>
        <extracomment>The bar is where the counter &quot; (1) &quot; goes in a proposed file name, followed by a space and the input&apos;s name; without a counter it becomes one space. Put it between two words.</extracomment>
        <translatorcomment>&quot;Neuer Ausschnitt|aus&quot; gives &quot;Neuer Ausschnitt aus Song.ogg&quot; and &quot;Neuer Ausschnitt (2) aus Song.ogg&quot;: the counter follows the noun phrase, as in &quot;Neuer Ordner (2)&quot;, one word later than in English. A bar at either end of the phrase would leave a leading or a double space in the name.</translatorcomment>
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
