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
        <source>Built on Qt, GStreamer, libogg, libvorbis, libopus and libFLAC</source>
        <translation>Aufgebaut auf Qt, GStreamer, libogg, libvorbis, libopus und libFLAC</translation>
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
    <name>TBatchProgress</name>
    <message>
        <location filename="../src/ui/BatchSave.cpp" line="+91"/>
        <source>Save All</source>
        <translation>Alle speichern</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TCustomizeDlg</name>
    <message>
        <location filename="../src/ui/customize/CustomizeDlg.cpp" line="+45"/>
        <source>Main Menu</source>
        <translation>Hauptmenü</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ToolBar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <location line="+273"/>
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
        <location line="+295"/>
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
    <name>TFileDialog</name>
    <message>
        <location filename="../src/ui/commands/FileDialog.cpp" line="+130"/>
        <source>Ogg Vorbis Files</source>
        <translation>Ogg-Vorbis-Dateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ogg Media Files</source>
        <translation>Ogg-Media-Dateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ogg Opus Files</source>
        <translation>Ogg-Opus-Dateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ogg Audio Files</source>
        <translation>Ogg-Audio-Dateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ogg Video Files</source>
        <translation>Ogg-Video-Dateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>All supported files</source>
        <translation>Alle unterstützten Dateien</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
</context>
<context>
    <name>TGotoTimeDlg</name>
    <message>
        <location filename="../src/ui/GotoTime.cpp" line="+25"/>
        <source>Go to Time</source>
        <translation>Gehe zu Zeit</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Time (seconds, or [HH:]MM:SS.mmm):</source>
        <translation>&amp;Zeit (Sekunden oder [HH:]MM:SS.mmm):</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TProgress</name>
    <message>
        <location filename="../src/ui/QuorvaneSave.cpp" line="+31"/>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TQuorvaneMain</name>
    <message>
        <location filename="../src/ui/QuorvaneMainCommands.cpp" line="+396"/>
        <source>Media Actions</source>
        <translation>Medienaktionen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>File Actions</source>
        <translation>Dateiaktionen</translation>
    </message>
    <message>
        <location line="-237"/>
        <location line="+5"/>
        <location line="+25"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+28"/>
        <source>Go</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <location line="-63"/>
        <location line="+5"/>
        <location line="+35"/>
        <location line="+5"/>
        <location line="+6"/>
        <location line="+6"/>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <location line="-47"/>
        <location line="+5"/>
        <location line="+53"/>
        <location line="+5"/>
        <location line="+6"/>
        <location line="+4"/>
        <location line="+4"/>
        <location line="+6"/>
        <location line="+25"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+6"/>
        <location line="+6"/>
        <location line="+6"/>
        <location line="+5"/>
        <location line="+5"/>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+6"/>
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
        <location line="-215"/>
        <source>&amp;Start</source>
        <translation>Zum &amp;Anfang</translation>
    </message>
    <message>
        <location line="-67"/>
        <source>Save segments as one file|Saves the segments, in order, as one chained file, each with its own headers</source>
        <translation>Segmente als eine Datei speichern|Speichert die Segmente in ihrer Reihenfolge als eine verkettete Datei, jedes mit eigenen Kopfdaten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Remove selection|Saves everything but the selection as one chained file</source>
        <translation>Auswahl entfernen|Speichert alles außer der Auswahl als eine verkettete Datei</translation>
    </message>
    <message>
        <location line="+65"/>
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
        <location line="+4"/>
        <source>Play/P&amp;ause</source>
        <translation>Abspielen/&amp;Pause</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Play/Pause|Play, or pause while playing</source>
        <translation>Abspielen/Pause|Abspielen, oder während der Wiedergabe anhalten</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Play Se&amp;lection</source>
        <translation>Auswahl abspie&amp;len</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Play selection|Play from the start mark and stop at the end mark</source>
        <translation>Auswahl abspielen|Vom Anfang der Auswahl abspielen und an ihrem Ende anhalten</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Preview S&amp;tart</source>
        <translation>Anfang &amp;vorhören</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Preview start|Play the first two seconds of the selection</source>
        <translation>Anfang vorhören|Die ersten zwei Sekunden der Auswahl abspielen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Preview &amp;End</source>
        <translation>E&amp;nde vorhören</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Preview end|Play the last two seconds of the selection</source>
        <translation>Ende vorhören|Die letzten zwei Sekunden der Auswahl abspielen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Go to Time...</source>
        <translation>Gehe zu &amp;Zeit...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Go to time|Go to a time typed in</source>
        <translation>Gehe zu Zeit|Zu einer eingegebenen Zeit gehen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Type Start Time</source>
        <translation>Anfan&amp;gszeit eingeben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Type start time|Type the time of the selection start</source>
        <translation>Anfangszeit eingeben|Die Zeit des Auswahlanfangs eingeben</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Type E&amp;nd Time</source>
        <translation>En&amp;dzeit eingeben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Type end time|Type the time of the selection end</source>
        <translation>Endzeit eingeben|Die Zeit des Auswahlendes eingeben</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Re&amp;move Selection...</source>
        <translation>Auswahl &amp;entfernen...</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Save Segments as &amp;One File...</source>
        <translation>Segmente als &amp;eine Datei speichern...</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Undo|Undo the last change of the selection</source>
        <translation>Rückgängig|Die letzte Änderung der Auswahl zurücknehmen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Redo|Redo the change of the selection last undone</source>
        <translation>Wiederholen|Die zuletzt zurückgenommene Änderung der Auswahl wiederholen</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+5"/>
        <location line="+5"/>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Zoom &amp;In</source>
        <translation>Ver&amp;größern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zoom in|Show less of the sound, around the position</source>
        <translation>Vergrößern|Weniger vom Ton zeigen, um die Position herum</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Zoom &amp;Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zoom out|Show more of the sound, around the position</source>
        <translation>Verkleinern|Mehr vom Ton zeigen, um die Position herum</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Whole File</source>
        <translation>Ganze &amp;Datei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Whole file|Show the sound of the whole file</source>
        <translation>Ganze Datei|Den Ton der ganzen Datei zeigen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Each &amp;Channel</source>
        <translation>Jeder &amp;Kanal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Each channel|Show each channel of the sound on its own, not mixed</source>
        <translation>Jeder Kanal|Jeden Kanal des Tons für sich zeigen, nicht gemischt</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Add Selection</source>
        <translation>Auswahl &amp;hinzufügen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Add selection|Add the selection to the segment list</source>
        <translation>Auswahl hinzufügen|Die Auswahl an die Segmentliste anfügen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Delete Segment</source>
        <translation>Segment &amp;löschen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Delete segment|Delete the chosen segments from the list</source>
        <translation>Segment löschen|Die gewählten Segmente aus der Liste löschen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Move Segment U&amp;p</source>
        <translation>Segment nach &amp;oben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Move segment up|Move the chosen segment up the list</source>
        <translation>Segment nach oben|Das gewählte Segment in der Liste nach oben schieben</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Move Segment Do&amp;wn</source>
        <translation>Segment nach u&amp;nten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Move segment down|Move the chosen segment down the list</source>
        <translation>Segment nach unten|Das gewählte Segment in der Liste nach unten schieben</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Sp&amp;lit Here</source>
        <translation>Hier &amp;teilen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Split here|Split the file, or the segment under the position, at the position</source>
        <translation>Hier teilen|Die Datei oder das Segment unter der Position an der Position teilen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Split by Cue S&amp;heet...</source>
        <translation>Nach &amp;Cue-Sheet teilen...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Split by cue sheet|Split into the tracks of a cue sheet</source>
        <translation>Nach Cue-Sheet teilen|In die Titel eines Cue-Sheets teilen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Split by &amp;Chapters</source>
        <translation>Nach &amp;Kapiteln teilen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Split by chapters|Split into the chapters that the file&apos;s comments name</source>
        <translation>Nach Kapiteln teilen|In die Kapitel teilen, die die Kommentare der Datei nennen</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&amp;Find Silences...</source>
        <translation>&amp;Stille suchen...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Find silences|Split into the sound between silences</source>
        <translation>Stille suchen|In den Klang zwischen den Stillen teilen</translation>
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
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open Recent|Opens a recently used file</source>
        <translation>Zuletzt geöffnet|Öffnet eine zuletzt verwendete Datei</translation>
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
        <source>Save A&amp;ll...</source>
        <translation>&amp;Alle speichern...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save all|Saves each segment of the list to its own file</source>
        <translation>Alle speichern|Speichert jedes Segment der Liste in eine eigene Datei</translation>
    </message>
    <message>
        <location line="+5"/>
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
        <location line="-31"/>
        <source>S&amp;ave As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <location line="-173"/>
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
    <message>
        <location filename="../src/ui/QuorvaneMain.cpp" line="+243"/>
        <source>Double-click or press %1 to type a time</source>
        <translation>Doppelklicken oder %1 drücken, um eine Zeit einzugeben</translation>
    </message>
    <message>
        <location filename="../src/ui/QuorvaneMainSegments.cpp" line="+246"/>
        <source>Split by Cue Sheet</source>
        <translation>Nach Cue-Sheet teilen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cue sheets (*.cue)</source>
        <translation>Cue-Sheets (*.cue)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <location line="+90"/>
        <location line="+53"/>
        <location line="+46"/>
        <location line="+2"/>
        <source>Save All</source>
        <translation>Alle speichern</translation>
    </message>
    <message>
        <location line="-46"/>
        <source>&amp;Replace</source>
        <translation>&amp;Ersetzen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Skip</source>
        <translation>Ü&amp;berspringen</translation>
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
    <name>TSegmentPanel</name>
    <message>
        <location filename="../src/ui/SegmentPanel.cpp" line="+244"/>
        <source>&amp;Names:</source>
        <translation>&amp;Namen:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>as Save As proposes; or a pattern of %n number, %t title, %b base name, %e extension</source>
        <translation>wie Speichern unter vorschlägt; oder ein Muster aus %n Nummer, %t Titel, %b Basisname, %e Endung</translation>
    </message>
</context>
<context>
    <name>TSilenceDialog</name>
    <message>
        <location filename="../src/ui/SilenceDialog.cpp" line="+17"/>
        <source>Find Silences</source>
        <translation>Stille suchen</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>&amp;Apply</source>
        <translation>&amp;Anwenden</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>&amp;Threshold:</source>
        <translation>&amp;Schwelle:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Minimum length:</source>
        <translation>&amp;Mindestlänge:</translation>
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
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Start lies after end</source>
        <extracomment>Shown in the status bar instead of the selection&apos;s length, to say why Save As is off.</extracomment>
        <translation>Anfang liegt hinter Ende</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Empty selection</source>
        <extracomment>Shown in the status bar instead of the selection&apos;s length, to say why Save As is off.</extracomment>
        <translation>Leere Auswahl</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>File &quot;%s&quot; not supported</source>
        <translation>Datei „%s“ wird nicht unterstützt</translation>
    </message>
    <message>
        <location line="+6"/>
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
        <source>Saved %1</source>
        <translation>Gespeichert: %1</translation>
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
        <source>%s no longer exists and was removed from the recent files</source>
        <translation>%s ist nicht mehr vorhanden und wurde aus den zuletzt geöffneten Dateien entfernt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Failed to save the settings to %1: %2</source>
        <extracomment>%1 is the settings file, %2 the system&apos;s reason (for instance &quot;Permission denied&quot;).</extracomment>
        <translation>Die Einstellungen konnten nicht in %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1 is not a regular file: it is left as it is and not written</source>
        <translation>%1 ist keine gewöhnliche Datei: Sie bleibt, wie sie ist, und wird nicht beschrieben</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No decoder for this video is installed</source>
        <extracomment>Shown in the main window where the picture of a video would be.</extracomment>
        <translation>Für dieses Video ist kein Decoder installiert</translation>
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
        <location line="+14"/>
        <source>Removing the selection would leave nothing of the file</source>
        <translation>Nach dem Entfernen der Auswahl bliebe nichts von der Datei übrig</translation>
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
        <location line="+72"/>
        <source>Interrupted: nothing was written</source>
        <translation>Unterbrochen: Es wurde nichts geschrieben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Interrupted: the excerpt written to the output is incomplete</source>
        <translation>Unterbrochen: Der in die Ausgabe geschriebene Ausschnitt ist unvollständig</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Standard output is a terminal: the excerpt is written to &quot;-&quot; only when it is redirected</source>
        <translation>Die Standardausgabe ist ein Terminal: Der Ausschnitt wird nur nach &quot;-&quot; geschrieben, wenn sie umgeleitet ist</translation>
    </message>
    <message>
        <location line="+98"/>
        <source>Plays an Ogg file (Vorbis, Opus, FLAC, Theora or Ogg Media) and saves a selected range of it as a
new file, losslessly.</source>
        <translation>Spielt eine Ogg-Datei (Vorbis, Opus, FLAC, Theora oder Ogg Media) ab und speichert einen ausgewählten
Bereich verlustfrei als neue Datei.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>The excerpt lasts %1</source>
        <translation>Der Ausschnitt dauert %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The excerpt lasts %1 and starts at the key frame %2, at the mark</source>
        <translation>Der Ausschnitt dauert %1 und beginnt beim Schlüsselbild %2, an der Marke</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The excerpt lasts %1 and starts at the key frame %2, %3 s before the mark</source>
        <extracomment>%1 the excerpt&apos;s length, %2 the time of the key frame, %3 seconds with three decimals</extracomment>
        <translation>Der Ausschnitt dauert %1 und beginnt beim Schlüsselbild %2, %3 s vor der Marke</translation>
    </message>
    <message>
        <location line="-138"/>
        <source>Try &apos;quorvane-cut --help&apos; for more information.</source>
        <translation>„quorvane-cut --help“ liefert weitere Informationen.</translation>
    </message>
    <message>
        <location line="-141"/>
        <source>&quot;%1&quot;: %2</source>
        <extracomment>A message about one file: the file&apos;s name, then what is wrong with it (a sentence of its own, or the system&apos;s reason such as &quot;No such file or directory&quot;). Quote the name as the other texts do.</extracomment>
        <translation>„%1“: %2</translation>
    </message>
    <message>
        <location line="+64"/>
        <source>Link %2 of the chained input reuses the serial number %1 of an earlier link, which is not valid Ogg: it cannot be cut</source>
        <translation>Glied %2 der verketteten Eingabe verwendet die Seriennummer %1 eines früheren Glieds erneut; das ist kein gültiges Ogg: sie kann nicht geschnitten werden</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Link %1 of the excerpt: %2</source>
        <translation>Glied %1 des Ausschnitts: %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Files with video cannot be joined into one file: players do not play chained video reliably</source>
        <translation>Dateien mit Video können nicht zu einer Datei zusammengefügt werden: Player spielen verkettetes Video nicht zuverlässig ab</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The segment list is empty: add the selection to it first (Insert)</source>
        <translation>Die Segmentliste ist leer: Fügen Sie zuerst die Auswahl hinzu (Einfg)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Usage: quorvane-cut [OPTIONS] INPUT OUTPUT START END
       quorvane-cut [OPTIONS] INPUT -o PATTERN START-END...
       quorvane-cut [OPTIONS] INPUT (--split-at T1,T2,... | --cue FILE | --chapters |
                    --silence [DB[,SECONDS]] | --segments FILE)
       quorvane-cut [OPTIONS] --range START END -d DIR FILE...</source>
        <translation>Verwendung: quorvane-cut [OPTIONEN] EINGABE AUSGABE ANFANG ENDE
       quorvane-cut [OPTIONEN] EINGABE -o MUSTER ANFANG-ENDE...
       quorvane-cut [OPTIONEN] EINGABE (--split-at T1,T2,... | --cue DATEI | --chapters |
                    --silence [DB[,SEKUNDEN]] | --segments DATEI)
       quorvane-cut [OPTIONEN] --range ANFANG ENDE -d ORDNER DATEI...</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Cuts the range from START to END of the Ogg file INPUT into the new file OUTPUT, losslessly: the
excerpt holds the input&apos;s own packets. Vorbis, Opus and FLAC audio is cut to the sample; an Opus
excerpt keeps up to one second before START, hidden by a new pre-skip, for its decoder to settle,
and a FLAC excerpt encodes only the two frames at its ends again (losslessly), with a new
STREAMINFO. Theora and Ogg Media video starts at the last key frame at or before START, and every
other stream starts with it. A chained file is cut link by link; a Skeleton stream is left out.
Other codecs (Speex, Kate, ...) cannot be cut.

START and END are times from the start of INPUT, as the player shows them, either seconds with
an optional fraction (12, 12.5, 0.0000001) or [HH:]MM:SS[.fraction] (01:30.250, 1:02:03.5).
Up to seven decimals are exact (100 ns); END must lie after START.

OUTPUT must not be INPUT, under any name (letter case, a link, another path). The excerpt is
written beside OUTPUT and replaces it only once it is complete; a failed or stopped cut leaves an
existing OUTPUT as it was. A device or FIFO is written into, never replaced; OUTPUT - writes the
excerpt to standard output (not a terminal). While the cut runs, a progress bar is shown when
standard error is a terminal. Ctrl+C (or SIGTERM) stops the cut. Each excerpt written to a file is
read back and compared with INPUT before it is called complete.

Many excerpts at once: several ranges of INPUT, its parts between split points, the tracks of a
cue sheet, its chapters (CHAPTER001=HH:MM:SS.mmm, CHAPTER001NAME=), the sound between its
silences (Vorbis), the lines of a segments file (START END [NAME]), or the same range of many
files. Tracks of a cue sheet or of chapters get TITLE, ARTIST, ALBUM, DATE, TRACKNUMBER and
TRACKTOTAL (Vorbis); the other tags stay. Outputs are named by PATTERN: %n the number, %t the
title, %b the input&apos;s base name, %e its extension, %% a percent sign (default &quot;%b %n.%e&quot;, with
--range &quot;%b.%e&quot;). An existing file is never replaced without --force.

Options:
  -o PATTERN             name the outputs of a batch by PATTERN
  -d DIR                 put the outputs of a batch in DIR (default: the current folder)
  --split-at TIMES       cut INPUT into parts at TIMES, separated by commas
  --cue FILE             cut INPUT into the tracks of the cue sheet FILE
  --chapters             cut INPUT into its chapters
  --silence [LEVEL]      cut INPUT into the sound between silences; LEVEL is DB[,SECONDS]:
                         quieter than DB dBFS for at least SECONDS (default -48,0.5)
  --segments FILE        cut the ranges of FILE, one START END [NAME] a line
  --range START END      cut the same range of every FILE (with -d DIR)
  --join                 write the ranges of INPUT, in their order, as one chained file
                         (each range a link with its own headers); -o names that file
  --remove START END     write everything of INPUT but START-END as one chained file
  -j N                   run N cuts at a time (default 1)
  --dry-run              print what would be written, and write nothing
  --json                 print one JSON line per written file
  --force                replace existing files of a batch
  --no-verify            do not read the excerpts back
  -h, --help             show this help and exit
  --version              show the version and exit
  --                     end of options (for file names that start with -)

Exit status: 0 when every excerpt is complete, 1 when a cut or its check failed, 2 for wrong
arguments, 130 when interrupted (128 + the signal&apos;s number).</source>
        <extracomment>Help of the command-line cutter; keep the option names, the word INPUT etc. and the time examples.</extracomment>
        <translation>Schneidet den Bereich von ANFANG bis ENDE der Ogg-Datei EINGABE verlustfrei in die neue Datei
AUSGABE: Der Ausschnitt enthält die eigenen Pakete der Eingabe. Vorbis-, Opus- und FLAC-Audio wird
samplegenau geschnitten; ein Opus-Ausschnitt behält bis zu eine Sekunde vor ANFANG, durch ein neues
Pre-Skip verborgen, damit sich sein Decoder einschwingt, und ein FLAC-Ausschnitt kodiert nur die beiden
Frames an seinen Enden neu (verlustfrei), mit einer neuen STREAMINFO. Theora- und Ogg-Media-Video beginnt
mit dem letzten Schlüsselbild bei oder vor ANFANG, und jeder andere Datenstrom beginnt mit ihm. Eine
verkettete Datei wird Glied für Glied geschnitten; ein Skeleton-Datenstrom wird weggelassen. Andere Codecs
(Speex, Kate, ...) können nicht geschnitten werden.

ANFANG und ENDE sind Zeiten ab dem Beginn von EINGABE, wie der Player sie anzeigt: entweder Sekunden
mit optionalem Bruchteil (12, 12.5, 0.0000001) oder [HH:]MM:SS[.Bruchteil] (01:30.250, 1:02:03.5).
Bis zu sieben Nachkommastellen sind exakt (100 ns); ENDE muss nach ANFANG liegen.

AUSGABE darf unter keinem Namen EINGABE sein (andere Groß-/Kleinschreibung, ein Link, ein anderer
Pfad). Der Ausschnitt wird neben AUSGABE geschrieben und ersetzt sie erst, wenn er vollständig ist;
ein fehlgeschlagener oder abgebrochener Schnitt lässt eine vorhandene AUSGABE, wie sie war. Ein Gerät
oder FIFO wird beschrieben, nie ersetzt; AUSGABE - schreibt den Ausschnitt auf die Standardausgabe
(kein Terminal). Während des Schnitts zeigt ein Balken den Fortschritt, wenn die Standardfehlerausgabe
ein Terminal ist. Strg+C (oder SIGTERM) bricht den Schnitt ab. Jeder in eine Datei geschriebene
Ausschnitt wird zurückgelesen und mit EINGABE verglichen, bevor er als vollständig gilt.

Viele Ausschnitte auf einmal: mehrere Bereiche von EINGABE, ihre Teile zwischen Schnittpunkten, die
Titel eines Cue-Sheets, ihre Kapitel (CHAPTER001=HH:MM:SS.mmm, CHAPTER001NAME=), der Klang zwischen
ihren Pausen (Vorbis), die Zeilen einer Segmentdatei (ANFANG ENDE [NAME]) oder derselbe Bereich vieler
Dateien. Titel aus einem Cue-Sheet oder aus Kapiteln erhalten TITLE, ARTIST, ALBUM, DATE, TRACKNUMBER
und TRACKTOTAL (Vorbis); die übrigen Tags bleiben. Die Ausgaben werden nach MUSTER benannt: %n die Nummer, %t der
Titel, %b der Name der Eingabe ohne Endung, %e ihre Endung, %% ein Prozentzeichen (Vorgabe &quot;%b %n.%e&quot;,
mit --range &quot;%b.%e&quot;). Eine vorhandene Datei wird nie ohne --force ersetzt.

Optionen:
  -o MUSTER              die Ausgaben einer Serie nach MUSTER benennen
  -d ORDNER              die Ausgaben einer Serie in ORDNER ablegen (Vorgabe: der aktuelle Ordner)
  --split-at ZEITEN      EINGABE an ZEITEN (durch Kommas getrennt) in Teile schneiden
  --cue DATEI            EINGABE in die Titel des Cue-Sheets DATEI schneiden
  --chapters             EINGABE in ihre Kapitel schneiden
  --silence [PEGEL]      EINGABE in den Klang zwischen Pausen schneiden; PEGEL ist DB[,SEKUNDEN]:
                         leiser als DB dBFS für mindestens SEKUNDEN (Vorgabe -48,0.5)
  --segments DATEI       die Bereiche aus DATEI schneiden, einer je Zeile: ANFANG ENDE [NAME]
  --range ANFANG ENDE    denselben Bereich aus jeder DATEI schneiden (mit -d ORDNER)
  --join                 die Bereiche von EINGABE in ihrer Reihenfolge als eine verkettete Datei schreiben
                         (jeder Bereich ein Glied mit eigenen Kopfdaten); -o benennt diese Datei
  --remove ANFANG ENDE   alles von EINGABE außer ANFANG-ENDE als eine verkettete Datei schreiben
  -j N                   N Schnitte gleichzeitig ausführen (Vorgabe 1)
  --dry-run              zeigen, was geschrieben würde, und nichts schreiben
  --json                 je geschriebene Datei eine JSON-Zeile ausgeben
  --force                vorhandene Dateien einer Serie ersetzen
  --no-verify            die Ausschnitte nicht zurücklesen
  -h, --help             diese Hilfe zeigen und beenden
  --version              die Version zeigen und beenden
  --                     Ende der Optionen (für Dateinamen, die mit - beginnen)

Rückgabewert: 0, wenn jeder Ausschnitt vollständig ist, 1, wenn ein Schnitt oder seine Prüfung
fehlschlug, 2 bei falschen Argumenten, 130 bei Unterbrechung (128 + Nummer des Signals).</translation>
    </message>
    <message>
        <location line="+53"/>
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
        <location line="+7"/>
        <source>Option %1 needs a value</source>
        <translation>Option %1 braucht einen Wert</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Give only one of: ranges, --split-at, --cue, --chapters, --silence, --segments</source>
        <translation>Nur eines davon angeben: Bereiche, --split-at, --cue, --chapters, --silence, --segments</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>One INPUT is needed, before the ranges</source>
        <translation>Eine EINGABE ist nötig, vor den Bereichen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>--range needs -d DIR and at least one FILE</source>
        <translation>--range braucht -d ORDNER und mindestens eine DATEI</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>--join and --remove write the ranges of one INPUT into one file</source>
        <translation>--join und --remove schreiben die Bereiche einer EINGABE in eine Datei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>--remove would leave nothing of the input</source>
        <translation>--remove ließe nichts von der Eingabe übrig</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>No ranges: give START-END ranges, --split-at, --cue, --chapters, --silence or --segments</source>
        <translation>Keine Bereiche: ANFANG-ENDE-Bereiche, --split-at, --cue, --chapters, --silence oder --segments angeben</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Invalid range &quot;%s&quot;: give START-END (0:10-0:40)</source>
        <translation>Ungültiger Bereich „%s“: ANFANG-ENDE angeben (0:10-0:40)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Invalid split points &quot;%s&quot;: give rising times after 0, separated by commas</source>
        <translation>Ungültige Schnittpunkte „%s“: steigende Zeiten nach 0 angeben, durch Kommas getrennt</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Invalid silence &quot;%s&quot;: give DB[,SECONDS], a level of at most 0 dBFS and a length above 0</source>
        <translation>Ungültige Pause „%s“: DB[,SEKUNDEN] angeben, einen Pegel von höchstens 0 dBFS und eine Länge über 0</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Invalid job count &quot;%s&quot;: give 1 to 64</source>
        <translation>Ungültige Anzahl gleichzeitiger Schnitte „%s“: 1 bis 64 angeben</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Unknown field %s in the name pattern: use %n, %t, %b, %e or %%</source>
        <translation>Unbekanntes Feld %s im Namensmuster: %n, %t, %b, %e oder %% verwenden</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The output folder &quot;%s&quot; does not exist</source>
        <translation>Der Ausgabeordner „%s“ existiert nicht</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ranges %1 and %2 overlap</source>
        <translation>Die Bereiche %1 und %2 überschneiden sich</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Range %1 starts at or beyond the end of the input</source>
        <translation>Bereich %1 beginnt am oder nach dem Ende der Eingabe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Segments file, line %1: %2</source>
        <translation>Segmentdatei, Zeile %1: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>give START END [NAME]</source>
        <translation>ANFANG ENDE [NAME] angeben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cannot read &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cue sheet, line %1: %2</source>
        <translation>Cue-Sheet, Zeile %1: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>the cue sheet has no track with an INDEX 01</source>
        <translation>das Cue-Sheet hat keinen Titel mit INDEX 01</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>INDEX before the first TRACK</source>
        <translation>INDEX vor dem ersten TRACK</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>invalid time &quot;%s&quot;: give mm:ss:ff, seconds below 60 and frames below 75</source>
        <translation>ungültige Zeit „%s“: mm:ss:ff angeben, Sekunden unter 60 und Frames unter 75</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>invalid TRACK &quot;%s&quot;</source>
        <translation>ungültiger TRACK „%s“</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>track %1 has no INDEX 01</source>
        <translation>Titel %1 hat kein INDEX 01</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>the tracks do not start in rising order</source>
        <translation>die Titel beginnen nicht in steigender Folge</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>the cue sheet names several files; split each with its own sheet</source>
        <translation>das Cue-Sheet nennt mehrere Dateien; jede mit ihrem eigenen Sheet teilen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The input has no chapter comments (CHAPTER001=HH:MM:SS.mmm)</source>
        <translation>Die Eingabe hat keine Kapitelkommentare (CHAPTER001=HH:MM:SS.mmm)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chapter comment %s is not a time HH:MM:SS.mmm</source>
        <translation>Der Kapitelkommentar %s ist keine Zeit HH:MM:SS.mmm</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The chapters do not start in rising order</source>
        <translation>Die Kapitel beginnen nicht in steigender Folge</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Silence detection needs a Vorbis stream for now</source>
        <translation>Die Pausenerkennung braucht vorerst einen Vorbis-Datenstrom</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No sound was found between silences at that level</source>
        <translation>Bei diesem Pegel wurde zwischen den Pausen kein Klang gefunden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&quot;%s&quot; exists already (--force replaces it)</source>
        <translation>„%s“ existiert bereits (--force ersetzt die Datei)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Two excerpts would be written to &quot;%s&quot;</source>
        <translation>Zwei Ausschnitte würden nach „%s“ geschrieben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 of %2 files written</source>
        <translation>%1 von %2 Dateien geschrieben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 files written and verified</source>
        <translation>%1 Dateien geschrieben und geprüft</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 files written (not verified)</source>
        <translation>%1 Dateien geschrieben (nicht geprüft)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stopped</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Not started: the batch was interrupted</source>
        <translation>Nicht begonnen: die Serie wurde unterbrochen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Saved and verified</source>
        <translation>Gespeichert und geprüft</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Saved and verified %1</source>
        <translation>%1 gespeichert und geprüft</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The excerpt was written but its check failed: %1 (the file is kept)</source>
        <translation>Der Ausschnitt wurde geschrieben, aber seine Prüfung schlug fehl: %1 (die Datei bleibt erhalten)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>the bytes at %1 are no valid Ogg page (checksum or framing)</source>
        <translation>die Bytes ab %1 sind keine gültige Ogg-Seite (Prüfsumme oder Rahmen)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>the streams are %2 instead of %1</source>
        <translation>die Datenströme sind %2 statt %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>stream %1 misses a page (its page numbers have a gap)</source>
        <translation>Datenstrom %1 fehlt eine Seite (seine Seitennummern haben eine Lücke)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>stream %1 has no end-of-stream page</source>
        <translation>Datenstrom %1 hat keine Endseite</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>stream %1 has pages after its end-of-stream page</source>
        <translation>Datenstrom %1 hat Seiten nach seiner Endseite</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>stream %1 lasts %2 instead of %3</source>
        <translation>Datenstrom %1 dauert %2 statt %3</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>the %2 of stream %1 differ from the input&apos;s</source>
        <translation>die %2 von Datenstrom %1 weichen von der Eingabe ab</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 samples</source>
        <translation>%1 Samples</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>first 100 ms</source>
        <translation>ersten 100 ms</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>last 100 ms</source>
        <translation>letzten 100 ms</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>the excerpt has %2 links instead of %1</source>
        <translation>der Ausschnitt hat %2 Glieder statt %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>link %1: %2</source>
        <translation>Glied %1: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>stream %1 cannot be decoded</source>
        <translation>Datenstrom %1 kann nicht dekodiert werden</translation>
    </message>
    <message>
        <location line="+6"/>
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
    <message>
        <location line="+1"/>
        <source>Type a time: seconds (12.5) or [HH:]MM:SS.mmm (01:02:03.500)</source>
        <translation>Eine Zeit eingeben: Sekunden (12.5) oder [HH:]MM:SS.mmm (01:02:03.500)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Invalid time &quot;%1&quot;: minutes and seconds after a colon go from 00 to 59</source>
        <translation>Ungültige Zeit „%1“: Minuten und Sekunden nach einem Doppelpunkt reichen von 00 bis 59</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Invalid time &quot;%1&quot;: at most seven decimals (100 ns)</source>
        <translation>Ungültige Zeit „%1“: höchstens sieben Nachkommastellen (100 ns)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Invalid time &quot;%1&quot;: too large</source>
        <translation>Ungültige Zeit „%1“: zu groß</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No sound to show</source>
        <translation>Kein Ton zum Anzeigen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The sound of this file cannot be read</source>
        <translation>Der Ton dieser Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Part of the sound cannot be read</source>
        <translation>Ein Teil des Tons kann nicht gelesen werden</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Output name</source>
        <translation>Ausgabename</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File %1 of %2</source>
        <extracomment>The batch progress: which of the files of Save all is being written.</extracomment>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 files saved and verified</source>
        <translation>%1 Dateien gespeichert und geprüft</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 of %2 files saved and verified</source>
        <translation>%1 von %2 Dateien gespeichert und geprüft</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Not written: Save all was cancelled</source>
        <translation>Nicht geschrieben: Alle speichern wurde abgebrochen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancelled: nothing of it was written</source>
        <translation>Abgebrochen: nichts davon wurde geschrieben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skipped: a file of that name exists</source>
        <translation>Übersprungen: eine Datei dieses Namens existiert</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>These files exist in %1 already:</source>
        <translation>Diese Dateien gibt es in %1 schon:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Replace them?</source>
        <translation>Ersetzen?</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The folder &quot;%1&quot; does not exist</source>
        <translation>Der Ordner &quot;%1&quot; existiert nicht</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Replace the %1 segments of the list?</source>
        <translation>Die %1 Segmente der Liste ersetzen?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Reading the sound...</source>
        <translation>Der Klang wird gelesen...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 silences, %2 tracks</source>
        <translation>%1 Stillen, %2 Titel</translation>
    </message>
</context>
</TS>
