<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TAbout</name>
    <message>
        <location filename="../src/ui/QuorvaneAbout.cpp" line="+45"/>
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
    <name>TCustomizeDlg</name>
    <message>
        <location filename="../src/ui/customize/CustomizeDlg.cpp" line="+212"/>
        <source>Customize</source>
        <translation>Anpassen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>&amp;Toolbars</source>
        <translation>&amp;Werkzeugleisten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Actions</source>
        <translation>&amp;Aktionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Selective</source>
        <translation>Ausgewählte</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Captio&amp;ns:</source>
        <translation>Besc&amp;hriftungen:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Categories</source>
        <translation>Kategorien</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Action lists</source>
        <translation>Aktionslisten</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>A&amp;dd</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Move &amp;Up</source>
        <translation>Nach ob&amp;en</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Move Do&amp;wn</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Re&amp;move</source>
        <translation>Ent&amp;fernen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show capt&amp;ion</source>
        <translation>Beschriftung an&amp;zeigen</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Co&amp;mmands:</source>
        <translation>&amp;Befehle:</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Personalized menus and toolbars</source>
        <translation>Persönlich angepasste Menüs und Werkzeugleisten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Menus show &amp;recently used commands first</source>
        <translation>&amp;Zuletzt benutzte Befehle in Menüs zuerst zeigen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show f&amp;ull menus after a short delay</source>
        <translation>Nach kurzer Verzögerung &amp;vollständige Menüs zeigen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Large icons</source>
        <translation>&amp;Große Symbole</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show &amp;tips on toolbars</source>
        <translation>&amp;Tipps auf Werkzeugleisten zeigen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Show &amp;shortcut keys in tips</source>
        <translation>Tasten&amp;kürzel in Tipps zeigen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>(None)</source>
        <translation>(Keine)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Random</source>
        <translation>Zufällig</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Unfold</source>
        <translation>Entfalten</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Slide</source>
        <translation>Gleiten</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Fade</source>
        <translation>Einblenden</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Menu a&amp;nimations:</source>
        <translation>Me&amp;nüanimationen:</translation>
    </message>
    <message>
        <location line="+196"/>
        <source>(Action Manager)</source>
        <translation>(Aktionsverwaltung)</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>(Separator)</source>
        <translation>(Trennlinie)</translation>
    </message>
</context>
<context>
    <name>TProgress</name>
    <message>
        <location filename="../src/ui/QuorvaneSave.cpp" line="+29"/>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TQuorvaneMain</name>
    <message>
        <location filename="../src/ui/QuorvaneMainCommands.cpp" line="+231"/>
        <source>Media Actions</source>
        <translation>Medienaktionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>File Actions</source>
        <translation>Dateiaktionen</translation>
    </message>
    <message>
        <location line="-105"/>
        <location line="+5"/>
        <location line="+25"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+5"/>
        <source>Go</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <location line="-35"/>
        <location line="+5"/>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+5"/>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <location line="+27"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+5"/>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+5"/>
        <location line="+9"/>
        <location line="+4"/>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <location line="-8"/>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <location line="-83"/>
        <source>&amp;Start</source>
        <translation>Zum &amp;Anfang</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Go to beginning</source>
        <translation>Zum Anfang springen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;End</source>
        <translation>Zum &amp;Ende</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Go to end</source>
        <translation>Zum Ende springen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Play</source>
        <translation>&amp;Abspielen</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Play|Play file</source>
        <translation>Abspielen|Datei abspielen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Stop|Stop playback</source>
        <translation>Stopp|Wiedergabe anhalten</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Mark &amp;Start</source>
        <translation>&amp;Anfang markieren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mark selection start</source>
        <translation>Auswahlanfang markieren</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Mark &amp;End</source>
        <translation>&amp;Ende markieren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mark selection end</source>
        <translation>Auswahlende markieren</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Next</source>
        <translation>&amp;Vorwärts</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Next|Step forward</source>
        <translation>Vorwärts|Einen Schritt vorwärts</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Previous</source>
        <translation>&amp;Rückwärts</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Previous|Step back</source>
        <translation>Rückwärts|Einen Schritt zurück</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Se&amp;lection Start</source>
        <translation>Zum Aus&amp;wahlanfang</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Go to selection start</source>
        <translation>Zum Auswahlanfang springen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Selec&amp;tion End</source>
        <translation>Zum Auswahle&amp;nde</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Go to selection end</source>
        <translation>Zum Auswahlende springen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open|Opens an existing file</source>
        <translation>Öffnen|Öffnet eine vorhandene Datei</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Save As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save As|Saves selection with a new name</source>
        <translation>Speichern unter|Speichert die Auswahl unter einem neuen Namen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Close|Closes opened file</source>
        <translation>Schließen|Schließt die geöffnete Datei</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Exit|Quits the application</source>
        <translation>Beenden|Beendet das Programm</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Always on &amp;Top</source>
        <translation>Immer im &amp;Vordergrund</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Keeps window always on top</source>
        <translation>Hält das Fenster immer im Vordergrund</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Preferences...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Configure program options</source>
        <translation>Programmeinstellungen festlegen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Shows program information</source>
        <translation>Zeigt Informationen über das Programm</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Customize...</source>
        <translation>&amp;Anpassen...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Customize toolbar and menu items</source>
        <translation>Werkzeugleiste und Menüeinträge anpassen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Allow &amp;Resize</source>
        <translation>Fenstergröße &amp;freigeben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Makes window full resizable</source>
        <translation>Macht die Fenstergröße frei veränderbar</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Go</source>
        <translation>&amp;Navigation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Playback</source>
        <translation>&amp;Wiedergabe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <location line="-65"/>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <location line="-25"/>
        <source>S&amp;ave As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <location line="-47"/>
        <source>Pla&amp;y</source>
        <translation>Abs&amp;pielen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>S&amp;top</source>
        <translation>S&amp;topp</translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Sta&amp;rt</source>
        <translation>A&amp;nfang</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>En&amp;d</source>
        <translation>En&amp;de</translation>
    </message>
</context>
<context>
    <name>TQuorvaneOptions</name>
    <message>
        <location filename="../src/ui/QuorvaneOptions.cpp" line="+135"/>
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
        <location line="+11"/>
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
    <message>
        <location line="+1"/>
        <source>The input file is empty</source>
        <translation>Die Eingabedatei ist leer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The input is not an Ogg file</source>
        <translation>Die Eingabe ist keine Ogg-Datei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The input file is damaged or truncated</source>
        <translation>Die Eingabedatei ist beschädigt oder unvollständig</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The input file is damaged at byte %1</source>
        <translation>Die Eingabedatei ist bei Byte %1 beschädigt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The input is made of several chained Ogg files, which cannot be cut</source>
        <translation>Die Eingabe besteht aus mehreren verketteten Ogg-Dateien, die nicht geschnitten werden können</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The input file changed while it was cut</source>
        <translation>Die Eingabedatei wurde verändert, während sie geschnitten wurde</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The input holds no stream that can be cut (only a Skeleton index)</source>
        <translation>Die Eingabe enthält keinen Datenstrom, der geschnitten werden kann (nur einen Skeleton-Index)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&quot;%1&quot; is not a regular file (cannot seek)</source>
        <translation>„%1“ ist keine reguläre Datei (kein wahlfreier Zugriff möglich)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Pages are missing from the input before %1 (byte %2)</source>
        <translation>In der Eingabe fehlen Seiten vor %1 (Byte %2)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The excerpt of stream %1 would have invalid granule positions</source>
        <translation>Der Ausschnitt von Datenstrom %1 hätte ungültige Granulpositionen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Stream %1 cannot be cut</source>
        <translation>Datenstrom %1 kann nicht geschnitten werden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stream %1 has no granule positions</source>
        <translation>Datenstrom %1 hat keine Granule-Positionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No input of the multiplexer accepts stream %1</source>
        <translation>Kein Eingang des Multiplexers nimmt Datenstrom %1 an</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The multiplexer has no output</source>
        <translation>Der Multiplexer hat keinen Ausgang</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The selection lies beyond the end of the file</source>
        <translation>Die Auswahl liegt hinter dem Dateiende</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The selection is empty</source>
        <translation>Die Auswahl ist leer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usage: quorvane-cut [OPTIONS] INPUT OUTPUT START END</source>
        <translation>Verwendung: quorvane-cut [OPTIONEN] EINGABE AUSGABE ANFANG ENDE</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Cuts the range from START to END of the Ogg Vorbis or Ogg Media file INPUT into the new file
OUTPUT without re-encoding. Vorbis audio is cut to the sample; Ogg Media video starts at the last
key frame at or before START, and every other stream starts with it.

START and END are times from the start of INPUT, as the player shows them, either seconds with
an optional fraction (12, 12.5, 0.0000001) or [HH:]MM:SS[.fraction] (01:30.250, 1:02:03.5).
Up to seven decimals are exact (100 ns); END must lie after START.

OUTPUT must not be INPUT, under any name (letter case, a link, another path); an existing OUTPUT
is replaced. While the cut runs, a progress bar is shown when standard error is a terminal.
Ctrl+C stops the cut and leaves the incomplete output on disk.

Options:
  -h, --help     show this help and exit
  --version      show the version and exit
  --             end of options (for file names that start with -)

Exit status: 0 when the excerpt is complete, 1 when the cut failed, 2 for wrong arguments,
130 when interrupted (128 + the signal&apos;s number).</source>
        <extracomment>Help of the command-line cutter; keep the option names, the word INPUT etc. and the time examples.</extracomment>
        <translation>Schneidet den Bereich von ANFANG bis ENDE der Ogg-Vorbis- oder Ogg-Media-Datei EINGABE ohne
Neukodierung in die neue Datei AUSGABE. Vorbis-Audio wird samplegenau geschnitten; Ogg-Media-Video
beginnt mit dem letzten Schlüsselbild bei oder vor ANFANG, und jeder andere Datenstrom beginnt mit ihm.

ANFANG und ENDE sind Zeiten ab dem Beginn von EINGABE, wie der Player sie anzeigt: entweder Sekunden
mit optionalem Bruchteil (12, 12.5, 0.0000001) oder [HH:]MM:SS[.Bruchteil] (01:30.250, 1:02:03.5).
Bis zu sieben Nachkommastellen sind exakt (100 ns); ENDE muss nach ANFANG liegen.

AUSGABE darf unter keinem Namen EINGABE sein (andere Groß-/Kleinschreibung, ein Link, ein anderer
Pfad); eine vorhandene AUSGABE wird ersetzt. Während des Schnitts zeigt ein Balken den Fortschritt,
wenn die Standardfehlerausgabe ein Terminal ist.
Strg+C bricht den Schnitt ab und lässt die unvollständige AUSGABE auf der Platte.

Optionen:
  -h, --help     diese Hilfe zeigen und beenden
  --version      die Version zeigen und beenden
  --             Ende der Optionen (für Dateinamen, die mit - beginnen)

Rückgabewert: 0, wenn der Ausschnitt vollständig ist, 1, wenn der Schnitt fehlschlug, 2 bei falschen
Argumenten, 130 bei Unterbrechung (128 + Nummer des Signals).</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Try &apos;quorvane-cut --help&apos; for more information.</source>
        <translation>„quorvane-cut --help“ liefert weitere Informationen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unknown option %1</source>
        <translation>Unbekannte Option %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Four arguments are needed: INPUT OUTPUT START END</source>
        <translation>Vier Argumente werden benötigt: EINGABE AUSGABE ANFANG ENDE</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Invalid time &quot;%1&quot;: give seconds (12.5) or [HH:]MM:SS.mmm (01:02:03.500)</source>
        <translation>Ungültige Zeit „%1“: Sekunden (12.5) oder [HH:]MM:SS.mmm (01:02:03.500) angeben</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>END must lie after START</source>
        <translation>ENDE muss nach ANFANG liegen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Interrupted: the output file is incomplete</source>
        <translation>Unterbrochen: Die Ausgabedatei ist unvollständig</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Plays an Ogg Vorbis or Ogg Media file and saves a selected range of it as a new file, losslessly.</source>
        <translation>Spielt eine Ogg-Vorbis- oder Ogg-Media-Datei ab und speichert einen ausgewählten Bereich verlustfrei als neue Datei.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The Ogg file to open at start</source>
        <translation>Die Ogg-Datei, die beim Start geöffnet wird</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Only one FILE can be opened</source>
        <translation>Es kann nur eine DATEI geöffnet werden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Try &apos;quorvane --help&apos; for more information.</source>
        <translation>„quorvane --help“ liefert weitere Informationen.</translation>
    </message>
</context>
</TS>
