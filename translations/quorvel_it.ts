<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name>Apply</name>
    <message>
        <source>%1: the instrument holds %2, wanted %3</source>
        <translation>%1: lo strumento ha il valore %2, richiesto %3</translation>
    </message>
    <message>
        <source>The instrument already holds these values; nothing was written.</source>
        <translation>Lo strumento ha già questi valori; non è stato scritto nulla.</translation>
    </message>
    <message>
        <source>Written: %1.</source>
        <translation>Valori scritti: %1.</translation>
    </message>
    <message>
        <source>Read back: the instrument now holds these values.</source>
        <translation>Rilettura: ora lo strumento ha questi valori.</translation>
    </message>
    <message>
        <source>Read back: the instrument does not hold these values.</source>
        <translation>Rilettura: lo strumento non ha questi valori.</translation>
    </message>
    <message>
        <source>The instrument did not accept %1. The load ended there.</source>
        <translation>Lo strumento non ha accettato %1. Il caricamento si è interrotto a quel punto.</translation>
    </message>
    <message>
        <source>the mode</source>
        <translation>la modalità</translation>
    </message>
    <message>
        <source>Nothing was written.</source>
        <translation>Non è stato scritto nulla.</translation>
    </message>
    <message>
        <source>Not written: %1.</source>
        <translation>Valori non scritti: %1.</translation>
    </message>
    <message>
        <source>Read back: not every value could be read.</source>
        <translation>Rilettura: non è stato possibile leggere tutti i valori.</translation>
    </message>
    <message>
        <source>Above their limit, written as the limit: %1.</source>
        <translation>Oltre il limite, scritti con il valore limite: %1.</translation>
    </message>
    <message>
        <source>The history entry could not be stored: %1</source>
        <translation>Non è stato possibile salvare la voce della cronologia: %1</translation>
    </message>
</context>
<context>
    <name>CConnection</name>
    <message>
        <source>A serial number cannot be empty; the instrument keeps its serial number.</source>
        <translation>Il numero di serie non può essere vuoto: lo strumento mantiene il suo numero di serie.</translation>
    </message>
    <message>
        <source>The instrument did not acknowledge the serial number %1.</source>
        <translation>Lo strumento non ha confermato il numero di serie %1.</translation>
    </message>
    <message>
        <source>Wi-Fi, %1</source>
        <translation>Wi-Fi, %1</translation>
    </message>
    <message>
        <source>USB, COM%1</source>
        <translation>USB, COM%1</translation>
    </message>
    <message>
        <source>Another instrument is already named &quot;%1&quot;; this one keeps its name &quot;%2&quot;.</source>
        <translation>Un altro strumento si chiama già &quot;%1&quot;; questo mantiene il nome &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>Network instruments are listed once they connect (settings: Wi-Fi Setup...).</source>
        <translation>Gli strumenti in rete compaiono appena si collegano (impostazioni: Wi-Fi Setup...).</translation>
    </message>
    <message>
        <source>For network instruments: Wi-Fi Setup...</source>
        <translation>Per gli strumenti in rete: Wi-Fi Setup...</translation>
    </message>
    <message>
        <source>No instrument found. Plug one in over USB. If its port cannot be opened, your user must be in the group dialout (then log in again).</source>
        <translation>Nessuno strumento trovato. Collegarne uno via USB. Se la sua porta non si apre, l&apos;utente deve far parte del gruppo dialout (poi accedere di nuovo).</translation>
    </message>
    <message>
        <source>%1 This instrument keeps its name &quot;%2&quot;.</source>
        <translation>%1 Questo strumento mantiene il nome &quot;%2&quot;.</translation>
    </message>
</context>
<context>
    <name>CFactors</name>
    <message>
        <source>Rate Scaling</source>
        <translation>Scala frequenza</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Low Alarm</source>
        <translation>Allarme basso</translation>
    </message>
    <message>
        <source>High Alarm</source>
        <translation>Allarme alto</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Riferimento</translation>
    </message>
    <message>
        <source>Fullscale</source>
        <translation>Fondo scala</translation>
    </message>
    <message>
        <source>Total Scaling</source>
        <translation>Scala totale</translation>
    </message>
    <message>
        <source>Division Factor</source>
        <translation>Fattore divisione</translation>
    </message>
    <message>
        <source>Max. Period</source>
        <translation>Periodo max.</translation>
    </message>
    <message>
        <source>D.P. Position</source>
        <translation>Posizione del punto decimale</translation>
    </message>
    <message>
        <source>The instrument did not accept the %1 (%2).
The factors after it were not written.</source>
        <translation>Lo strumento non ha accettato il fattore %1 (%2).
I fattori successivi non sono stati scritti.</translation>
    </message>
    <message>
        <source>Not written, as the instrument never reported them and none was typed: %1.
The instrument keeps its own values; show the Factors tab again to read them.</source>
        <translation>Non scritti, perché lo strumento non li ha mai comunicati e non sono stati digitati: %1.
Lo strumento mantiene i propri valori; mostrare di nuovo la scheda Fattori per leggerli.</translation>
    </message>
    <message>
        <source>%1 is empty: it is not written.</source>
        <translation>%1 è vuoto: non viene scritto.</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a number: it is not written.</source>
        <translation>%1: &quot;%2&quot; non è un numero: non viene scritto.</translation>
    </message>
    <message>
        <source>%1: %2 is beyond what the instrument can hold: it is not written.</source>
        <translation>%1: %2 supera ciò che lo strumento può contenere: non viene scritto.</translation>
    </message>
    <message>
        <source>Type a number, or press Esc for the instrument&apos;s value.</source>
        <translation>Digitare un numero, oppure premere Esc per il valore dello strumento.</translation>
    </message>
    <message>
        <source>Not yet written: it is written to the instrument when you leave the page. Esc shows the instrument&apos;s value.</source>
        <translation>Non ancora scritto: viene scritto nello strumento quando si lascia la pagina. Esc mostra il valore dello strumento.</translation>
    </message>
    <message>
        <source>Not written, as the instrument cannot be given what they hold: %1.</source>
        <translation>Non scritti, perché il loro contenuto non può essere dato allo strumento: %1.</translation>
    </message>
    <message>
        <source>The instrument keeps its value; the field shows it again.</source>
        <translation>Lo strumento mantiene il suo valore; il campo lo mostra di nuovo.</translation>
    </message>
</context>
<context>
    <name>CMode</name>
    <message>
        <source>The instrument did not accept the mode:
%1, %2, sensitivity %3.</source>
        <translation>Lo strumento non ha accettato la modalità:
%1, %2, sensibilità %3.</translation>
    </message>
    <message>
        <source>Not yet written: the mode is written to the instrument when you leave the page. Esc checks the instrument&apos;s mode again.</source>
        <translation>Non ancora scritta: la modalità viene scritta nello strumento quando si lascia la pagina. Esc seleziona di nuovo la modalità dello strumento.</translation>
    </message>
    <message>
        <source>Mode: %1</source>
        <translation>Modalità: %1</translation>
    </message>
</context>
<context>
    <name>CQuorvelDlg</name>
    <message>
        <source>: no answer since %1</source>
        <translation>: nessuna risposta dalle %1</translation>
    </message>
    <message>
        <source>%1 is no longer connected.</source>
        <translation>%1 non è più collegato.</translation>
    </message>
    <message>
        <source>%1 is no longer connected; now using %2.</source>
        <translation>%1 non è più collegato; ora si usa %2.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>These values were typed but not written, as the instrument is no longer the one in use:
%1</source>
        <translation>Questi valori sono stati digitati ma non scritti, perché lo strumento non è più quello in uso:
%1</translation>
    </message>
    <message>
        <source>These values are typed but not yet written to the instrument:
%1

Write them before ending?</source>
        <translation>Questi valori sono digitati ma non ancora scritti nello strumento:
%1

Scriverli prima di terminare?</translation>
    </message>
    <message>
        <source>&amp;Write and end</source>
        <translation>&amp;Scrivi e termina</translation>
    </message>
    <message>
        <source>&amp;Discard and end</source>
        <translation>Sc&amp;arta e termina</translation>
    </message>
    <message>
        <source>&amp;Stay</source>
        <translation>&amp;Resta</translation>
    </message>
    <message>
        <source>%1 now over %2.</source>
        <translation>%1 ora tramite %2.</translation>
    </message>
</context>
<context>
    <name>CReadings</name>
    <message>
        <source>The instrument did not accept the reset:
Max., Min. and Total Count were not cleared.</source>
        <translation>Lo strumento non ha accettato l&apos;azzeramento:
Max., Min. e Conteggio totale non sono stati azzerati.</translation>
    </message>
</context>
<context>
    <name>CWifiSetup</name>
    <message>
        <source>No security</source>
        <translation>Nessuna</translation>
    </message>
    <message>
        <source>WPA</source>
        <translation>WPA</translation>
    </message>
    <message>
        <source>WEP</source>
        <translation>WEP</translation>
    </message>
    <message>
        <source>LAN</source>
        <translation>LAN</translation>
    </message>
    <message>
        <source>Internet</source>
        <translation>Internet</translation>
    </message>
    <message>
        <source>
The dialog shows no saved settings; saving writes the file anew.</source>
        <translation>
La finestra non mostra impostazioni salvate; salvando, il file viene scritto di nuovo.</translation>
    </message>
    <message>
        <source>A saved password could not be read: the settings were saved by another user or under another key.
Enter the password again before saving.</source>
        <translation>Non è stato possibile leggere una password salvata: le impostazioni sono state salvate da un altro utente o con un&apos;altra chiave.
Inserire di nuovo la password prima di salvare.</translation>
    </message>
    <message>
        <source>The port number &quot;%1&quot; cannot be used: Quorvel also uses the next port, so the number must be from 1 to 65534.
Use a port number in the range 49152 to 65534, for example 50111 (Quorvel then also uses 50112). Nothing was saved.</source>
        <translation>Il numero di porta &quot;%1&quot; non può essere usato: Quorvel usa anche la porta successiva, quindi il numero deve essere compreso tra 1 e 65534.
Usare un numero di porta tra 49152 e 65534, per esempio 50111 (Quorvel usa allora anche la 50112). Non è stato salvato nulla.</translation>
    </message>
    <message>
        <source>No IP address is set for Internet access.
Enter the router&apos;s IP address or host name. Nothing was saved or sent.</source>
        <translation>Non è impostato alcun indirizzo IP per l&apos;accesso a Internet.
Inserire l&apos;indirizzo IP o il nome host del router. Non è stato salvato né inviato nulla.</translation>
    </message>
    <message>
        <source>The IP address %1 cannot be sent to the instrument: an address part of 0 or 13 cannot be carried to it (here: %2).
Use another address, or enter the router&apos;s host name with a dynamic-DNS service. Nothing was saved or sent.</source>
        <translation>L&apos;indirizzo IP %1 non può essere inviato allo strumento: una parte dell&apos;indirizzo uguale a 0 o 13 non gli può essere trasmessa (qui: %2).
Usare un altro indirizzo, oppure inserire il nome host del router con un servizio DNS dinamico. Non è stato salvato né inviato nulla.</translation>
    </message>
    <message>
        <source>the instrument</source>
        <translation>lo strumento</translation>
    </message>
    <message>
        <source>The settings were saved.
To send them to an instrument, plug in its USB cable, choose it in the list and press Connect; then open Wi-Fi Setup... again and press Save &amp; Apply.</source>
        <translation>Le impostazioni sono state salvate.
Per inviarle a uno strumento, collegane il cavo USB, sceglilo nell&apos;elenco e premi Connetti; poi apri di nuovo Rete Wi-Fi... e premi Salva e applica.</translation>
    </message>
    <message>
        <source>The settings were saved.
To send them to %1, close this dialog, choose it in the list and press Connect; then open Wi-Fi Setup... again and press Save &amp; Apply.</source>
        <translation>Le impostazioni sono state salvate.
Per inviarle a %1, chiudi questa finestra, sceglilo nell&apos;elenco e premi Connetti; poi apri di nuovo Rete Wi-Fi... e premi Salva e applica.</translation>
    </message>
    <message>
        <source>The Wi-Fi settings were sent to %1; its Wi-Fi is now off.</source>
        <translation>Le impostazioni Wi-Fi sono state inviate a %1; ora il suo Wi-Fi è spento.</translation>
    </message>
</context>
<context>
    <name>Configuration</name>
    <message>
        <source>Rate Scaling</source>
        <translation>Scala frequenza</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Low Alarm</source>
        <translation>Allarme basso</translation>
    </message>
    <message>
        <source>High Alarm</source>
        <translation>Allarme alto</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Riferimento</translation>
    </message>
    <message>
        <source>Fullscale</source>
        <translation>Fondo scala</translation>
    </message>
    <message>
        <source>Total Scaling</source>
        <translation>Scala totale</translation>
    </message>
    <message>
        <source>Division Factor</source>
        <translation>Fattore divisione</translation>
    </message>
    <message>
        <source>Max. Period</source>
        <translation>Periodo max.</translation>
    </message>
    <message>
        <source>D.P. Position</source>
        <translation>Posizione del punto decimale</translation>
    </message>
    <message>
        <source>0 - 5V</source>
        <translation>0 - 5V</translation>
    </message>
    <message>
        <source>1 - 5V</source>
        <translation>1 - 5V</translation>
    </message>
    <message>
        <source>0 - 10V</source>
        <translation>0 - 10V</translation>
    </message>
    <message>
        <source>2 - 10V</source>
        <translation>2 - 10V</translation>
    </message>
    <message>
        <source>0 - 20mA</source>
        <translation>0 - 20mA</translation>
    </message>
    <message>
        <source>4 - 20mA</source>
        <translation>4 - 20mA</translation>
    </message>
    <message>
        <source>High sensitivity (I/P B)</source>
        <translation>Alta sensibilità (B)</translation>
    </message>
    <message>
        <source>Std. sensitivity (I/P A)</source>
        <translation>Sensibilità std. (A)</translation>
    </message>
    <message>
        <source>Reed Contact (I/P A)</source>
        <translation>Contatto reed (A)</translation>
    </message>
    <message>
        <source>Analogue output</source>
        <translation>Uscita analogica</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Ingresso</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>Sensibilità</translation>
    </message>
    <message>
        <source>not read</source>
        <translation>non letto</translation>
    </message>
    <message>
        <source>%1 %2 → %3</source>
        <translation>%1 %2 -&gt; %3</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 -&gt; %2</translation>
    </message>
</context>
<context>
    <name>ConfigurationFile</name>
    <message>
        <source>%1 is missing.</source>
        <translation>Manca %1.</translation>
    </message>
    <message>
        <source>%1 must be an object ({...}).</source>
        <translation>%1 deve essere un oggetto ({...}).</translation>
    </message>
    <message>
        <source>%1 must be text (&quot;...&quot;).</source>
        <translation>%1 deve essere un testo (&quot;...&quot;).</translation>
    </message>
    <message>
        <source>%1 is empty.</source>
        <translation>%1 è vuoto.</translation>
    </message>
    <message>
        <source>%1 is longer than %2 characters.</source>
        <translation>%1 supera i %2 caratteri.</translation>
    </message>
    <message>
        <source>%1 holds a character the instrument cannot keep (U+%2).</source>
        <translation>%1 contiene un carattere che lo strumento non può memorizzare (U+%2).</translation>
    </message>
    <message>
        <source>%1 must be a whole number from %2 to %3.</source>
        <translation>%1 deve essere un numero intero da %2 a %3.</translation>
    </message>
    <message>
        <source>%1 must be a number written as text, e.g. &quot;1.5&quot;; it is &quot;%2&quot;.</source>
        <translation>%1 deve essere un numero scritto come testo, es. &quot;1.5&quot;; invece è &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1 is beyond what the instrument can hold.</source>
        <translation>%1 è oltre i valori che lo strumento può memorizzare.</translation>
    </message>
    <message>
        <source>%1 must be a number.</source>
        <translation>%1 deve essere un numero.</translation>
    </message>
    <message>
        <source>%1 is %2, but %3 reads as %4: they must agree.</source>
        <translation>%1 vale %2, ma %3 vale %4: i due valori devono coincidere.</translation>
    </message>
    <message>
        <source>%1 must be a time with its zone, e.g. &quot;2025-06-01T09:30:00Z&quot;.</source>
        <translation>%1 deve essere una data e ora con il fuso orario, es. &quot;2025-06-01T09:30:00Z&quot;.</translation>
    </message>
    <message>
        <source>The file is not JSON: %1 (at character %2).</source>
        <translation>Il file non è in formato JSON: %1 (al carattere %2).</translation>
    </message>
    <message>
        <source>The file does not hold a configuration ({...}).</source>
        <translation>Il file non contiene una configurazione ({...}).</translation>
    </message>
    <message>
        <source>The file is not a Quorvel configuration: &quot;format&quot; is not &quot;%1&quot;.</source>
        <translation>Il file non è una configurazione di Quorvel: &quot;format&quot; non è &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>&quot;version&quot; is missing or not a whole number.</source>
        <translation>&quot;version&quot; manca o non è un numero intero.</translation>
    </message>
    <message>
        <source>The file is of format version %1; this utility reads version %2 only.</source>
        <translation>Il file è nella versione di formato %1; questo programma legge solo la versione %2.</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>Impossibile leggere %1: %2</translation>
    </message>
    <message>
        <source>%1 is too large to be a configuration.</source>
        <translation>%1 è troppo grande per essere una configurazione.</translation>
    </message>
    <message>
        <source>Not every value was read: nothing was saved.</source>
        <translation>Non tutti i valori sono stati letti: non è stato salvato nulla.</translation>
    </message>
</context>
<context>
    <name>DataProtection</name>
    <message>
        <source>not a directory</source>
        <translation>non è una directory</translation>
    </message>
    <message>
        <source>not a key file of this user</source>
        <translation>non è un file chiave di questo utente</translation>
    </message>
    <message>
        <source>the key file is damaged</source>
        <translation>il file chiave è danneggiato</translation>
    </message>
    <message>
        <source>the key file cannot be read</source>
        <translation>il file chiave non può essere letto</translation>
    </message>
    <message>
        <source>the cryptography library cannot start</source>
        <translation>la libreria crittografica non si avvia</translation>
    </message>
    <message>
        <source>no home directory for the key file</source>
        <translation>nessuna directory home per il file chiave</translation>
    </message>
    <message>
        <source>Cannot protect the password: %1</source>
        <translation>Impossibile proteggere la password: %1</translation>
    </message>
</context>
<context>
    <name>DeviceTable</name>
    <message>
        <source>Cannot create %1: %2.</source>
        <translation>Impossibile creare %1: %2.</translation>
    </message>
    <message>
        <source>Cannot open the instrument names in %1: %2. Names are not saved until it can be read.</source>
        <translation>Impossibile aprire i nomi degli strumenti in %1: %2. I nomi non vengono salvati finché il file non si può leggere.</translation>
    </message>
    <message>
        <source>Cannot read the instrument names in %1: %2. Names are not saved until it can be read.</source>
        <translation>Impossibile leggere i nomi degli strumenti in %1: %2. I nomi non vengono salvati finché il file non si può leggere.</translation>
    </message>
    <message>
        <source>The instrument names were not saved: %1 could not be read and is left as it is.</source>
        <translation>I nomi degli strumenti non sono stati salvati: non è stato possibile leggere %1, che resta com&apos;è.</translation>
    </message>
    <message>
        <source>The instrument names in %1 are full (255 instruments). Further instruments are listed, but their names are not kept after Quorvel ends.</source>
        <translation>I nomi degli strumenti in %1 sono al completo (255 strumenti). Altri strumenti vengono elencati, ma i loro nomi non vengono conservati alla chiusura di Quorvel.</translation>
    </message>
    <message>
        <source>Cannot read the instrument names in %1: it is not a regular file. Remove it or move it away, and Quorvel creates a new one.</source>
        <translation>Impossibile leggere i nomi degli strumenti in %1: non è un file normale. Rimuoverlo o spostarlo altrove: Quorvel ne creerà uno nuovo.</translation>
    </message>
    <message>
        <source>Cannot write the instrument names: %1. The names saved before are kept.</source>
        <translation>Impossibile scrivere i nomi degli strumenti: %1. I nomi salvati in precedenza vengono mantenuti.</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 non è un file normale</translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>The folder %1 cannot be created.</source>
        <translation>Impossibile creare la cartella %1.</translation>
    </message>
    <message>
        <source>Factors page</source>
        <translation>Scheda Fattori</translation>
    </message>
    <message>
        <source>Mode page or sensitivity slider</source>
        <translation>Scheda Modalità o cursore della sensibilità</translation>
    </message>
    <message>
        <source>Load of a configuration file</source>
        <translation>Caricamento di un file di configurazione</translation>
    </message>
    <message>
        <source>Restore from the history</source>
        <translation>Ripristino dalla cronologia</translation>
    </message>
    <message>
        <source>not finished</source>
        <translation>non terminato</translation>
    </message>
    <message>
        <source>written</source>
        <translation>scritto</translation>
    </message>
    <message>
        <source>partly written</source>
        <translation>scritto in parte</translation>
    </message>
    <message>
        <source>not written</source>
        <translation>non scritto</translation>
    </message>
    <message>
        <source>not a history entry of version %1</source>
        <translation>non è una voce di cronologia della versione %1</translation>
    </message>
    <message>
        <source>a history entry with a damaged value</source>
        <translation>una voce di cronologia con un valore danneggiato</translation>
    </message>
    <message>
        <source>a history entry with a damaged change</source>
        <translation>una voce di cronologia con una modifica danneggiata</translation>
    </message>
    <message>
        <source>a history entry without its configuration</source>
        <translation>una voce di cronologia senza la sua configurazione</translation>
    </message>
    <message>
        <source>The entry was never stored.</source>
        <translation>La voce non è mai stata salvata.</translation>
    </message>
</context>
<context>
    <name>IDD_ABOUTBOX</name>
    <message>
        <source>Quorvel Version 1.2</source>
        <translation>Quorvel versione 1.2</translation>
    </message>
    <message>
        <source>(C) The Quorvel developers</source>
        <translation>(C) Gli sviluppatori di Quorvel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About Quorvel</source>
        <translation>Informazioni su Quorvel</translation>
    </message>
</context>
<context>
    <name>IDD_CONNECTION</name>
    <message>
        <source>S.N&amp;o.</source>
        <translation>S.N&amp;o.</translation>
    </message>
    <message>
        <source>Select an instrument from the list below:</source>
        <translation>Selezionare uno strumento dall&apos;elenco:</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>Wi-Fi Setup...</source>
        <translation>Rete Wi-Fi...</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connetti</translation>
    </message>
</context>
<context>
    <name>IDD_FACTORS</name>
    <message>
        <source>Rate</source>
        <translation>Scala</translation>
    </message>
    <message>
        <source>Scaling</source>
        <translation>frequenza</translation>
    </message>
    <message>
        <source>D.P. Position</source>
        <translation>Punto decimale</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Low Alarm</source>
        <translation>Allarme basso</translation>
    </message>
    <message>
        <source>High Alarm</source>
        <translation>Allarme alto</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Riferimento</translation>
    </message>
    <message>
        <source>Fullscale</source>
        <translation>Fondo scala</translation>
    </message>
    <message>
        <source>Total Scaling</source>
        <translation>Scala totale</translation>
    </message>
    <message>
        <source>Division Factor</source>
        <translation>Fattore divisione</translation>
    </message>
    <message>
        <source>Max. Period</source>
        <translation>Periodo max.</translation>
    </message>
</context>
<context>
    <name>IDD_INFO_NAME</name>
    <message>
        <source>If you wish to create a &apos;friendly name&apos; for the instrument, select the instrument and type up to 20 characters in the edit box.</source>
        <translation>Per dare allo strumento un &apos;nome descrittivo&apos;, selezionare lo strumento e digitare fino a 20 caratteri nella casella.</translation>
    </message>
</context>
<context>
    <name>IDD_INFO_NETWORK</name>
    <message>
        <source>Choose between LAN (internal network) and Internet.  If the internet is used then a static IP address or domain name of the router connecting the controller to the internet must also be supplied.</source>
        <translation>Scegliere tra LAN (rete interna) e Internet.  Se si usa Internet occorre indicare anche un indirizzo IP statico o il nome di dominio del router che collega il controller a Internet.</translation>
    </message>
</context>
<context>
    <name>IDD_INFO_PORT</name>
    <message>
        <source>Use a port number in the range 49152 to 65535.  The application will use the specified port and the next consecutive port number (e.g. 50111 and 50112).  There is no need to change from the default value unless a port conflict is indicated.</source>
        <translation>Usare un numero di porta tra 49152 e 65535.  L&apos;applicazione usa la porta indicata e quella successiva (es. 50111 e 50112).  Non occorre cambiare il valore predefinito, salvo in caso di conflitto tra porte.</translation>
    </message>
</context>
<context>
    <name>IDD_INFO_REMOTE</name>
    <message>
        <source>A static IP address or domain name for the router connecting the controller to the internet must be specified.</source>
        <translation>Occorre indicare un indirizzo IP statico o un nome di dominio per il router che collega il controller a Internet.</translation>
    </message>
    <message>
        <source>If a domain name is used, as required for a dynamic (non-static) IP address, then a domain name lookup service address must also be specified (e.g. dyn.example.net) along with its associated password.</source>
        <translation>Se si usa un nome di dominio, come richiesto per un indirizzo IP dinamico (non statico), occorre indicare anche l&apos;indirizzo di un servizio di risoluzione dei nomi (es. dyn.example.net) e la sua password.</translation>
    </message>
    <message>
        <source>It is necessary to configure both the controller&apos;s router and the Kestiv&apos;s router to allow &apos;Port Forwarding&apos;.  The port chosen (default 50111) and the next consecutive port (default 50112) should be forwarded to Kestiv units and to the controller.</source>
        <translation>Occorre configurare sia il router del controller sia quello del Kestiv per consentire il &apos;Port Forwarding&apos;.  La porta scelta (predefinita 50111) e la successiva (predefinita 50112) vanno inoltrate alle unità Kestiv e al controller.</translation>
    </message>
    <message>
        <source>Consult the router manual(s) for instructions on how to carry out &apos;Port Forwarding&apos;.</source>
        <translation>Per le istruzioni sul &apos;Port Forwarding&apos; consultare il manuale del router.</translation>
    </message>
</context>
<context>
    <name>IDD_INFO_ROUTER</name>
    <message>
        <source>Enter access details for the router that is used by the Kestiv unit to access the network</source>
        <translation>Inserire i dati di accesso del router che l&apos;unità Kestiv usa per accedere alla rete</translation>
    </message>
</context>
<context>
    <name>IDD_MODE</name>
    <message>
        <source>0 - 5V</source>
        <translation>0 - 5V</translation>
    </message>
    <message>
        <source>1 - 5V</source>
        <translation>1 - 5V</translation>
    </message>
    <message>
        <source>2 - 10V</source>
        <translation>2 - 10V</translation>
    </message>
    <message>
        <source>0 - 10V</source>
        <translation>0 - 10V</translation>
    </message>
    <message>
        <source>0 - 20mA</source>
        <translation>0 - 20mA</translation>
    </message>
    <message>
        <source>4 - 20mA</source>
        <translation>4 - 20mA</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Ingresso</translation>
    </message>
    <message>
        <source>High sensitivity (I/P B)</source>
        <translation>Alta sensibilità (B)</translation>
    </message>
    <message>
        <source>Std.  sensitivity (I/P A)</source>
        <translation>Sensibilità std. (A)</translation>
    </message>
    <message>
        <source>Reed Contact  (I/P A)</source>
        <translation>Contatto reed (A)</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Uscita</translation>
    </message>
</context>
<context>
    <name>IDD_QUORVEL_DIALOG</name>
    <message>
        <source>End</source>
        <translation>Fine</translation>
    </message>
    <message>
        <source>Kestiv-USB</source>
        <translation>Kestiv-USB</translation>
    </message>
</context>
<context>
    <name>IDD_READINGS</name>
    <message>
        <source>Sensitivity</source>
        <translation>Sensibilità</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Frequenza</translation>
    </message>
    <message>
        <source>Analogue</source>
        <translation>Analogica</translation>
    </message>
    <message>
        <source>Max.</source>
        <translation>Max.</translation>
    </message>
    <message>
        <source>Min.</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totale</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Azzera</translation>
    </message>
</context>
<context>
    <name>IDD_SERIAL_NUMBER</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Numero di serie</translation>
    </message>
</context>
<context>
    <name>IDD_WIFI_SETUP</name>
    <message>
        <source>Enable Wifi</source>
        <translation>Abilita Wi-Fi</translation>
    </message>
    <message>
        <source>Kestiv - Access to Router</source>
        <translation>Kestiv - Accesso al router</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>Wifi SSID</source>
        <translation>SSID Wi-Fi</translation>
    </message>
    <message>
        <source>Security Type</source>
        <translation>Sicurezza</translation>
    </message>
    <message>
        <source>Wifi Password</source>
        <translation>Password Wi-Fi</translation>
    </message>
    <message>
        <source>Port Number</source>
        <translation>Numero porta</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Rete</translation>
    </message>
    <message>
        <source>Remote access to controller</source>
        <translation>Accesso remoto al controller</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>Indirizzo IP</translation>
    </message>
    <message>
        <source>DNS address</source>
        <translation>Indirizzo DNS</translation>
    </message>
    <message>
        <source>DNS Password</source>
        <translation>Password DNS</translation>
    </message>
    <message>
        <source>Save &amp;&amp; Apply</source>
        <translation>Salva e applica</translation>
    </message>
    <message>
        <source>Save &amp;&amp; Exit</source>
        <translation>Salva ed esci</translation>
    </message>
    <message>
        <source>Wifi Setup</source>
        <translation>Impostazioni Wi-Fi</translation>
    </message>
</context>
<context>
    <name>InstrumentAccess</name>
    <message>
        <source>The answer to the query for %1 was for another value; the factors after it were not asked for.</source>
        <translation>La risposta alla richiesta di %1 riguardava un altro valore; i fattori successivi non sono stati richiesti.</translation>
    </message>
    <message>
        <source>No answer for %1.</source>
        <translation>Nessuna risposta per %1.</translation>
    </message>
    <message>
        <source>No answer for the mode.</source>
        <translation>Nessuna risposta per la modalità.</translation>
    </message>
    <message>
        <source>The instrument did not accept %1 (%2).</source>
        <translation>Lo strumento non ha accettato il fattore %1 (%2).</translation>
    </message>
    <message>
        <source>The instrument did not accept the mode.</source>
        <translation>Lo strumento non ha accettato la modalità.</translation>
    </message>
    <message>
        <source>The instrument does not answer.</source>
        <translation>Lo strumento non risponde.</translation>
    </message>
</context>
<context>
    <name>Listener</name>
    <message>
        <source>Network instruments cannot connect: port %1 is already in use by another program.
Choose another port number in the Wi-Fi setup (now %2; Quorvel also uses the next port), for example in the range 49152 to 65534, save it in the instrument and start Quorvel again.</source>
        <translation>Gli strumenti di rete non possono connettersi: la porta %1 è già usata da un altro programma.
Scegliere un altro numero di porta nell&apos;impostazione Wi-Fi (ora %2; Quorvel usa anche la porta successiva), per esempio nell&apos;intervallo da 49152 a 65534, salvarlo nello strumento e riavviare Quorvel.</translation>
    </message>
    <message>
        <source>Network instruments cannot connect: Quorvel cannot listen on port %1 (%2).
Choose another port number in the Wi-Fi setup (now %3; Quorvel also uses the next port), for example in the range 49152 to 65534, save it in the instrument and start Quorvel again.</source>
        <translation>Gli strumenti di rete non possono connettersi: Quorvel non può restare in ascolto sulla porta %1 (%2).
Scegliere un altro numero di porta nell&apos;impostazione Wi-Fi (ora %3; Quorvel usa anche la porta successiva), per esempio nell&apos;intervallo da 49152 a 65534, salvarlo nello strumento e riavviare Quorvel.</translation>
    </message>
</context>
<context>
    <name>LiveView</name>
    <message>
        <source>the image could not be made</source>
        <translation>non è stato possibile creare l&apos;immagine</translation>
    </message>
</context>
<context>
    <name>PortAccess</name>
    <message>
        <source>%1 is in use by another program.</source>
        <translation>%1 è in uso da parte di un altro programma.</translation>
    </message>
    <message>
        <source>Your user may not open %1.</source>
        <translation>L&apos;utente non ha il permesso di aprire %1.</translation>
    </message>
    <message>
        <source>Your user is in the group %2 that owns %1, but this session is not: log out and in again.</source>
        <translation>L&apos;utente fa parte del gruppo %2 a cui appartiene %1, ma questa sessione no: uscire e accedere di nuovo.</translation>
    </message>
    <message>
        <source>To open %1 your user must be in the group %2 (log in again after joining it).</source>
        <translation>Per aprire %1 l&apos;utente deve far parte del gruppo %2 (dopo esservi stato aggiunto, accedere di nuovo).</translation>
    </message>
</context>
<context>
    <name>PrivateFile</name>
    <message>
        <source>a directory</source>
        <translation>una cartella</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>una FIFO</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>un dispositivo a caratteri</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>un dispositivo a blocchi</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>un socket</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>un collegamento simbolico</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>non un file normale</translation>
    </message>
    <message>
        <source>not a regular file but %1, which is not replaced</source>
        <translation>non è un file normale ma %1, che non viene sostituito</translation>
    </message>
    <message>
        <source>not a regular file but %1</source>
        <translation>non è un file normale ma %1</translation>
    </message>
    <message>
        <source>larger than %1 bytes</source>
        <translation>più grande di %1 byte</translation>
    </message>
    <message>
        <source>a symbolic link, which is not replaced by a file (name the file it leads to, or another one)</source>
        <translation>un collegamento simbolico, che non viene sostituito da un file (indicare il file a cui porta, o un altro)</translation>
    </message>
    <message>
        <source>a symbolic link that leads nowhere (%1), which is not replaced by a file</source>
        <translation>un collegamento simbolico che non porta a nulla (%1), che non viene sostituito da un file</translation>
    </message>
    <message>
        <source>a symbolic link to %1, not to a regular file: nothing is written there</source>
        <translation>un collegamento simbolico a %1, non a un file normale: lì non viene scritto nulla</translation>
    </message>
</context>
<context>
    <name>QuorvelServe</name>
    <message>
        <source>%1 wants a number from %2 to %3</source>
        <translation>%1 richiede un numero da %2 a %3</translation>
    </message>
    <message>
        <source>not a broker address: %1</source>
        <translation>non è un indirizzo di broker: %1</translation>
    </message>
    <message>
        <source>mqtts:// needs --tls CA-FILE</source>
        <translation>mqtts:// richiede --tls FILE-CA</translation>
    </message>
    <message>
        <source>--topic-prefix must be topic levels without + or #</source>
        <translation>--topic-prefix deve essere formato da livelli di topic senza + né #</translation>
    </message>
    <message>
        <source>--password-file needs --username</source>
        <translation>--password-file richiede --username</translation>
    </message>
    <message>
        <source>The configuration belongs to the instrument %1.</source>
        <translation>La configurazione appartiene allo strumento %1.</translation>
    </message>
    <message>
        <source>the CA file %1 cannot be read: %2</source>
        <translation>il file CA %1 non può essere letto: %2</translation>
    </message>
    <message>
        <source>The configuration is too large: %1 bytes, more than the %2 bytes accepted.</source>
        <translation>La configurazione è troppo grande: %1 byte, più dei %2 byte accettati.</translation>
    </message>
    <message>
        <source>--ha-discovery must be topic levels without + or #</source>
        <translation>--ha-discovery deve essere uno o più livelli di topic senza + né #</translation>
    </message>
    <message>
        <source>--modbus wants [ADDRESS:]PORT, an IPv4 address and a port from 1 to 65535</source>
        <translation>--modbus vuole [INDIRIZZO:]PORTA, un indirizzo IPv4 e una porta da 1 a 65535</translation>
    </message>
    <message>
        <source>--mqtt or --modbus is required</source>
        <translation>--mqtt o --modbus è obbligatorio</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>Impossibile scrivere %1: %2</translation>
    </message>
    <message>
        <source>%1 cannot be written.</source>
        <translation>Impossibile scrivere %1.</translation>
    </message>
    <message>
        <source>The recording file %1 is gone (was it or its folder removed?).</source>
        <translation>Il file di registrazione %1 non c&apos;è più (è stato rimosso il file o la sua cartella?).</translation>
    </message>
    <message>
        <source>The recording to %1 stopped: %2.
The rows written before are kept.</source>
        <translation>La registrazione su %1 si è interrotta: %2.
Le righe già scritte restano.</translation>
    </message>
</context>
<context>
    <name>Recording</name>
    <message>
        <source>its first line is no header: %1 is expected.</source>
        <translation>la sua prima riga non è un&apos;intestazione: è attesa %1.</translation>
    </message>
    <message>
        <source>its first line is empty, where the header %1 is expected.</source>
        <translation>la sua prima riga è vuota, dove è attesa l&apos;intestazione %1.</translation>
    </message>
    <message>
        <source>column %1 of its header is &quot;%2&quot;, where &quot;%3&quot; is expected.</source>
        <translation>la colonna %1 della sua intestazione è &quot;%2&quot;, dove è atteso &quot;%3&quot;.</translation>
    </message>
    <message>
        <source>its header has %1 columns, where %2 (readings) or %3 (a recording with events) are expected.</source>
        <translation>la sua intestazione ha %1 colonne, dove ne sono attese %2 (letture) o %3 (una registrazione con eventi).</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>Impossibile leggere %1: %2</translation>
    </message>
    <message>
        <source>%1 is not a recording: the file is empty.</source>
        <translation>%1 non è una registrazione: il file è vuoto.</translation>
    </message>
    <message>
        <source>%1 is not a recording of readings: %2</source>
        <translation>%1 non è una registrazione di letture: %2</translation>
    </message>
    <message>
        <source>%1 holds no readings: it has a header and no rows.</source>
        <translation>%1 non contiene letture: ha un&apos;intestazione e nessuna riga.</translation>
    </message>
    <message>
        <source>%1 holds no readings: none of its %2 rows can be read.</source>
        <translation>%1 non contiene letture: nessuna delle sue %2 righe è leggibile.</translation>
    </message>
    <message>
        <source>%1 is the recording shown: choose another file.</source>
        <translation>%1 è la registrazione mostrata: scegliere un altro file.</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>Impossibile scrivere %1: %2</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>&amp;About Kestiv-USB...</source>
        <comment>IDS_ABOUTBOX</comment>
        <translation>&amp;Informazioni su Kestiv-USB...</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <comment>IDS_DISCONNECTED</comment>
        <translation>Disconnesso</translation>
    </message>
    <message>
        <source>Connected to </source>
        <comment>IDS_CONNECTED_TO</comment>
        <translation>Connesso a </translation>
    </message>
    <message>
        <source>Division Factor must be less than 0.5</source>
        <comment>IDS_DIVISION_FACTOR_LIMIT</comment>
        <translation>Il Fattore divisione deve essere minore di 0.5</translation>
    </message>
    <message>
        <source>You must select an Analogue Output option (Mode Tab)</source>
        <comment>IDS_NO_OUTPUT_OPTION</comment>
        <translation>Selezionare un&apos;opzione di Uscita analogica (scheda Modalità)</translation>
    </message>
    <message>
        <source>You must select an Input option (Mode Tab)</source>
        <comment>IDS_NO_INPUT_OPTION</comment>
        <translation>Selezionare un&apos;opzione di Ingresso (scheda Modalità)</translation>
    </message>
    <message>
        <source>Readings</source>
        <comment>IDS_TAB_READINGS</comment>
        <translation>Letture</translation>
    </message>
    <message>
        <source>Factors</source>
        <comment>IDS_TAB_FACTORS</comment>
        <translation>Fattori</translation>
    </message>
    <message>
        <source>Mode</source>
        <comment>IDS_TAB_MODE</comment>
        <translation>Modalità</translation>
    </message>
    <message>
        <source>Connection</source>
        <comment>IDS_TAB_CONNECTION</comment>
        <translation>Connessione</translation>
    </message>
    <message>
        <source>Are you sure that you want to reset
the Max.,Min. and Total Count items?</source>
        <comment>IDS_RESET_QUESTION</comment>
        <translation>Azzerare davvero i valori Max. e Min.
e il Conteggio totale?</translation>
    </message>
    <message>
        <source>Reset</source>
        <comment>IDS_RESET_CAPTION</comment>
        <translation>Azzeramento</translation>
    </message>
    <message>
        <source>Max. Period should be no more than 16.5 seconds</source>
        <comment>IDS_MAX_PERIOD_LIMIT</comment>
        <translation>Il Periodo max. non deve superare 16.5 secondi</translation>
    </message>
    <message>
        <source>Port no longer available</source>
        <comment>IDS_PORT_UNAVAILABLE</comment>
        <translation>Porta non più disponibile</translation>
    </message>
    <message>
        <source>Not yet supported!</source>
        <comment>IDS_NOT_YET_SUPPORTED</comment>
        <translation>Non ancora supportato!</translation>
    </message>
    <message>
        <source>Exception received</source>
        <comment>IDS_EXCEPTION_RECEIVED</comment>
        <translation>Ricevuta un&apos;eccezione</translation>
    </message>
    <message>
        <source>Invalid ACCEPT returned</source>
        <comment>IDS_INVALID_ACCEPT</comment>
        <translation>ACCEPT ha restituito un valore non valido</translation>
    </message>
    <message>
        <source>Too many receivers</source>
        <comment>IDS_TOO_MANY_RECEIVERS</comment>
        <translation>Troppi ricevitori</translation>
    </message>
    <message>
        <source>InsertItem 0 failed</source>
        <comment>IDS_INSERT_ITEM_FAILED+0</comment>
        <translation>InsertItem 0 non riuscito</translation>
    </message>
    <message>
        <source>InsertItem 1 failed</source>
        <comment>IDS_INSERT_ITEM_FAILED+1</comment>
        <translation>InsertItem 1 non riuscito</translation>
    </message>
    <message>
        <source>InsertItem 2 failed</source>
        <comment>IDS_INSERT_ITEM_FAILED+2</comment>
        <translation>InsertItem 2 non riuscito</translation>
    </message>
    <message>
        <source>InsertItem 3 failed</source>
        <comment>IDS_INSERT_ITEM_FAILED+3</comment>
        <translation>InsertItem 3 non riuscito</translation>
    </message>
    <message>
        <source>The Readings Dialog was not created</source>
        <comment>IDS_READINGS_NOT_CREATED</comment>
        <translation>La finestra Letture non è stata creata</translation>
    </message>
    <message>
        <source>The Factors Dialog was not created</source>
        <comment>IDS_FACTORS_NOT_CREATED</comment>
        <translation>La finestra Fattori non è stata creata</translation>
    </message>
    <message>
        <source>The Mode Dialog was not created</source>
        <comment>IDS_MODE_NOT_CREATED</comment>
        <translation>La finestra Modalità non è stata creata</translation>
    </message>
    <message>
        <source>The Calibration Dialog was not created</source>
        <comment>IDS_CONNECTION_NOT_CREATED</comment>
        <translation>La finestra Calibrazione non è stata creata</translation>
    </message>
    <message>
        <source>You must have a USB connection
to change Wifi settings.</source>
        <comment>IDS_WIFI_NEEDS_USB</comment>
        <translation>Per cambiare le impostazioni Wi-Fi
occorre un collegamento USB.</translation>
    </message>
    <message>
        <source>Wifi settings have not been accepted</source>
        <comment>IDS_WIFI_NOT_ACCEPTED</comment>
        <translation>Le impostazioni Wi-Fi non sono state accettate</translation>
    </message>
    <message>
        <source>Please enter an integer.</source>
        <comment>IDS_ENTER_INTEGER</comment>
        <translation>Inserire un numero intero.</translation>
    </message>
    <message>
        <source>An unexpected error occurred.</source>
        <comment>IDS_UNKNOWN_ERROR</comment>
        <translation>Si è verificato un errore imprevisto.</translation>
    </message>
    <message>
        <source>Quorvel</source>
        <comment>IDS_APP_TITLE</comment>
        <translation>Quorvel</translation>
    </message>
    <message>
        <source>Enter no more than %d characters.</source>
        <comment>IDS_MAX_CHARS</comment>
        <translation>Inserire al massimo %d caratteri.</translation>
    </message>
</context>
<context>
    <name>ValueRules</name>
    <message>
        <source>a carriage return</source>
        <translation>un ritorno a capo</translation>
    </message>
    <message>
        <source>a line feed</source>
        <translation>un avanzamento di riga</translation>
    </message>
    <message>
        <source>a tab</source>
        <translation>una tabulazione</translation>
    </message>
    <message>
        <source>a NUL byte</source>
        <translation>un byte NUL</translation>
    </message>
    <message>
        <source>a control character</source>
        <translation>un carattere di controllo</translation>
    </message>
    <message>
        <source>%1 (%2) at character %3</source>
        <translation>%1 (%2) al carattere %3</translation>
    </message>
    <message>
        <source>The name is empty.</source>
        <translation>Il nome è vuoto.</translation>
    </message>
    <message>
        <source>The name has %1, which the name table cannot keep: only Latin-1 letters.</source>
        <translation>Il nome contiene %1, che la tabella dei nomi non può conservare: solo lettere Latin-1.</translation>
    </message>
    <message>
        <source>The name has %1: a name holds no control characters.</source>
        <translation>Il nome contiene %1: un nome non contiene caratteri di controllo.</translation>
    </message>
    <message>
        <source>The name has %1 characters; at most %2 are kept.</source>
        <translation>Il nome ha %1 caratteri; se ne conservano al massimo %2.</translation>
    </message>
</context>
<context>
    <name>WifiProvisioning</name>
    <message>
        <source>Nothing was saved or sent.</source>
        <translation>Non è stato salvato né inviato nulla.</translation>
    </message>
    <message>
        <source>The network name (SSID)</source>
        <translation>Il nome della rete (SSID)</translation>
    </message>
    <message>
        <source>The Wi-Fi password</source>
        <translation>La password Wi-Fi</translation>
    </message>
    <message>
        <source>The port</source>
        <translation>La porta</translation>
    </message>
    <message>
        <source>The host name</source>
        <translation>Il nome host</translation>
    </message>
    <message>
        <source>The dynamic-DNS service</source>
        <translation>Il servizio DNS dinamico</translation>
    </message>
    <message>
        <source>The dynamic-DNS password</source>
        <translation>La password del DNS dinamico</translation>
    </message>
    <message>
        <source>%1 has %2, which cannot be carried to the instrument: the instrument would keep only what comes before it. %3</source>
        <translation>%1 contiene %2, che non può essere trasmesso allo strumento: lo strumento conserverebbe solo ciò che lo precede. %3</translation>
    </message>
    <message>
        <source>The network name (SSID) is empty: the instrument could not join any network. %1</source>
        <translation>Il nome della rete (SSID) è vuoto: lo strumento non potrebbe collegarsi a nessuna rete. %1</translation>
    </message>
    <message>
        <source>The Wi-Fi password is empty: a network with WPA or WEP security needs one. %1</source>
        <translation>La password Wi-Fi è vuota: una rete con sicurezza WPA o WEP ne richiede una. %1</translation>
    </message>
    <message>
        <source>No host name is set for Internet access: enter the router&apos;s IP address or host name. %1</source>
        <translation>Nessun nome host impostato per l&apos;accesso via Internet: inserire l&apos;indirizzo IP o il nome host del router. %1</translation>
    </message>
</context>
<context>
    <name>WifiSettingsFile</name>
    <message>
        <source>The settings file %1 is damaged: its first line must hold the flags.</source>
        <translation>Il file delle impostazioni %1 è danneggiato: la prima riga deve contenere i flag.</translation>
    </message>
    <message>
        <source>The settings were not saved to %1. %2</source>
        <translation>Le impostazioni non sono state salvate in %1. %2</translation>
    </message>
    <message>
        <source>The settings were not saved: %1</source>
        <translation>Le impostazioni non sono state salvate: %1</translation>
    </message>
    <message>
        <source>The settings file %1 is not a regular file: remove it or move it away.</source>
        <translation>Il file delle impostazioni %1 non è un file normale: rimuoverlo o spostarlo altrove.</translation>
    </message>
</context>
<context>
    <name>config::CompareDialog</name>
    <message>
        <source>Load configuration</source>
        <translation>Carica configurazione</translation>
    </message>
    <message>
        <source>Compare with file</source>
        <translation>Confronta con file</translation>
    </message>
    <message>
        <source>Instrument: %1, read just now.
Compared with: %2
(values of %3, %4, by %5)</source>
        <translation>Strumento: %1, appena letto.
Confrontato con: %2
(valori di %3, %4, salvati con %5)</translation>
    </message>
    <message>
        <source>These values come from another instrument.</source>
        <translation>Questi valori provengono da un altro strumento.</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valore</translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation>Strumento</translation>
    </message>
    <message>
        <source>%1 (written as %2, its limit)</source>
        <translation>%1 (scritto come %2, il suo limite)</translation>
    </message>
    <message>
        <source>The instrument holds another value.</source>
        <translation>Lo strumento ha un altro valore.</translation>
    </message>
    <message>
        <source>The instrument holds these values.</source>
        <translation>Lo strumento ha questi valori.</translation>
    </message>
    <message>
        <source>1 value differs.</source>
        <translation>1 valore è diverso.</translation>
    </message>
    <message numerus="yes">
        <source>%n values differ.</source>
        <translation>
            <numerusform>%n valore è diverso.</numerusform>
            <numerusform>%n valori sono diversi.</numerusform>
        </translation>
    </message>
    <message>
        <source>Write 1 value</source>
        <translation>Scrivi 1 valore</translation>
    </message>
    <message numerus="yes">
        <source>Write %n values</source>
        <translation>
            <numerusform>Scrivi %n valore</numerusform>
            <numerusform>Scrivi %n valori</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>config::ConfigurationActions</name>
    <message>
        <source>Configuration</source>
        <translation>Configurazione</translation>
    </message>
    <message>
        <source>Configuration: save, compare and load the instrument&apos;s settings, and see the history of their changes</source>
        <translation>Configurazione: salvare, confrontare e caricare le impostazioni dello strumento e vedere la cronologia delle modifiche</translation>
    </message>
    <message>
        <source>No instrument connected: choose one on the Connection tab</source>
        <translation>Nessuno strumento connesso: sceglierne uno nella scheda Connessione</translation>
    </message>
    <message>
        <source>&amp;Save configuration...</source>
        <translation>&amp;Salva configurazione...</translation>
    </message>
    <message>
        <source>&amp;Compare with file...</source>
        <translation>&amp;Confronta con file...</translation>
    </message>
    <message>
        <source>&amp;Load configuration...</source>
        <translation>C&amp;arica configurazione...</translation>
    </message>
    <message>
        <source>&amp;History...</source>
        <translation>C&amp;ronologia...</translation>
    </message>
    <message>
        <source>Save configuration</source>
        <translation>Salva configurazione</translation>
    </message>
    <message>
        <source>Compare with file</source>
        <translation>Confronta con file</translation>
    </message>
    <message>
        <source>Load configuration</source>
        <translation>Carica configurazione</translation>
    </message>
    <message>
        <source>Configurations (*.json);;All files (*)</source>
        <translation>Configurazioni (*.json);;Tutti i file (*)</translation>
    </message>
    <message>
        <source>No instrument is connected: choose one on the Connection tab.</source>
        <translation>Nessuno strumento è connesso: sceglierne uno nella scheda Connessione.</translation>
    </message>
    <message>
        <source>Not every value could be read from %1, so nothing was saved.
%2</source>
        <translation>Non è stato possibile leggere tutti i valori da %1, quindi non è stato salvato nulla.
%2</translation>
    </message>
    <message>
        <source>The configuration was not saved.
%1</source>
        <translation>La configurazione non è stata salvata.
%1</translation>
    </message>
    <message>
        <source>The configuration of %1 is saved in
%2</source>
        <translation>La configurazione di %1 è stata salvata in
%2</translation>
    </message>
    <message>
        <source>%1 cannot be used.
%2</source>
        <translation>Impossibile usare %1.
%2</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>%1 cannot be loaded; nothing was written.
%2</source>
        <translation>Impossibile caricare %1; non è stato scritto nulla.
%2</translation>
    </message>
    <message>
        <source>These values were read from %1.
The instrument connected is %2.

Load them into %2?</source>
        <translation>Questi valori sono stati letti da %1.
Lo strumento connesso è %2.

Caricarli in %2?</translation>
    </message>
    <message>
        <source>%1 could not be read completely, so nothing was written.
%2</source>
        <translation>Non è stato possibile leggere completamente %1, quindi non è stato scritto nulla.
%2</translation>
    </message>
    <message>
        <source>the history entry of %1, %2</source>
        <translation>la voce di cronologia di %1, %2</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Istantanea</translation>
    </message>
</context>
<context>
    <name>config::HistoryDialog</name>
    <message>
        <source>Configuration history</source>
        <translation>Cronologia della configurazione</translation>
    </message>
    <message>
        <source>&amp;Instrument:</source>
        <translation>&amp;Strumento:</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Quando</translation>
    </message>
    <message>
        <source>What changed</source>
        <translation>Modifiche</translation>
    </message>
    <message>
        <source>By</source>
        <translation>Tramite</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Esito</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valore</translation>
    </message>
    <message>
        <source>Before the change</source>
        <translation>Prima della modifica</translation>
    </message>
    <message>
        <source>&amp;Restore this configuration...</source>
        <translation>&amp;Ripristina questa configurazione...</translation>
    </message>
    <message>
        <source>%1 - connected</source>
        <translation>%1 - connesso</translation>
    </message>
    <message>
        <source>No changes have been recorded for this instrument.</source>
        <translation>Per questo strumento non sono state registrate modifiche.</translation>
    </message>
    <message>
        <source>%1: %2 (%3)</source>
        <translation>%1: %2 (%3)</translation>
    </message>
    <message>
        <source>Last write of this run: %1</source>
        <translation>Ultima scrittura di questa serie: %1</translation>
    </message>
    <message>
        <source>Written: %1. Not written: %2.</source>
        <translation>Valori scritti: %1. Valori non scritti: %2.</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>nessuno</translation>
    </message>
    <message>
        <source>Loads this configuration into %1, through the same comparison and confirmation as a file.</source>
        <translation>Carica questa configurazione in %1, con lo stesso confronto e la stessa conferma di un file.</translation>
    </message>
    <message>
        <source>Connect an instrument to restore a configuration.</source>
        <translation>Connettere uno strumento per ripristinare una configurazione.</translation>
    </message>
</context>
<context>
    <name>live::LiveControls</name>
    <message>
        <source>Live view</source>
        <translation>Vista dal vivo</translation>
    </message>
    <message>
        <source>Live view: large readout, trend and recording (Ctrl+L)</source>
        <translation>Vista dal vivo: lettura grande, andamento e registrazione (Ctrl+L)</translation>
    </message>
    <message>
        <source>REC</source>
        <translation>REC</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Registrazione in corso</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Registrazione su %1</translation>
    </message>
    <message>
        <source>Record to</source>
        <translation>Registra su</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>File CSV (*.csv)</translation>
    </message>
    <message>
        <source>Export the chart</source>
        <translation>Esporta il grafico</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>Immagini PNG (*.png)</translation>
    </message>
    <message>
        <source>The recording of %1 (%2) has ended: the window now uses %3 (%4).

%5 is closed with every row written. To record %3, press Record in the Live view.</source>
        <translation>La registrazione di %1 (%2) è terminata: la finestra ora usa %3 (%4).

%5 è chiuso con tutte le righe scritte. Per registrare %3, premere Registra nella vista dal vivo.</translation>
    </message>
    <message>
        <source>The chart is not exported: %1
Choose another file.</source>
        <translation>Il grafico non è esportato: %1
Scegliere un altro file.</translation>
    </message>
    <message>
        <source>Open a recording</source>
        <translation>Apri una registrazione</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>File CSV (*.csv);;Tutti i file (*)</translation>
    </message>
</context>
<context>
    <name>live::LiveView</name>
    <message>
        <source>Live view</source>
        <translation>Vista dal vivo</translation>
    </message>
    <message>
        <source>Analogue</source>
        <translation>Analogica</translation>
    </message>
    <message>
        <source>Min.</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>Max.</source>
        <translation>Max.</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Totale</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Frequenza</translation>
    </message>
    <message>
        <source>Low Alarm</source>
        <translation>Allarme basso</translation>
    </message>
    <message>
        <source>High Alarm</source>
        <translation>Allarme alto</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minuto</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10 minuti</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 ora</translation>
    </message>
    <message>
        <source>Everything</source>
        <translation>Tutto</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Finestra</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pausa</translation>
    </message>
    <message>
        <source>&amp;Export PNG...</source>
        <translation>&amp;Esporta PNG...</translation>
    </message>
    <message>
        <source>No instrument connected</source>
        <translation>Nessuno strumento collegato</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; (%2), %3</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; (%2), %3</translation>
    </message>
    <message>
        <source>No answer since %1</source>
        <translation>Nessuna risposta dalle %1</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>Nessuna risposta</translation>
    </message>
    <message>
        <source>&amp;Stop recording</source>
        <translation>Fer&amp;ma la registrazione</translation>
    </message>
    <message>
        <source>&amp;Record...</source>
        <translation>&amp;Registra...</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Registrazione su %1</translation>
    </message>
    <message>
        <source>Record the readings and events to a CSV file</source>
        <translation>Registra le letture e gli eventi in un file CSV</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>Ri&amp;prendi</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Recording %1 to %2</source>
        <translation>Registrazione di %1 in %2</translation>
    </message>
    <message>
        <source>the next instrument connected</source>
        <translation>il prossimo strumento collegato</translation>
    </message>
    <message>
        <source>Recorded to %1</source>
        <translation>Registrato in %1</translation>
    </message>
    <message>
        <source>Recording of %1 (%2) ended at %3: the window now uses %4 (%5). %6 is closed with every row written; Record starts a new file for %4.</source>
        <translation>La registrazione di %1 (%2) è terminata alle %3: la finestra ora usa %4 (%5). %6 è chiuso con tutte le righe scritte; Registra avvia un nuovo file per %4.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Rate, %1</source>
        <translation>Frequenza, %1</translation>
    </message>
    <message>
        <source>%1 from %2</source>
        <translation>%1 dalle %2</translation>
    </message>
    <message>
        <source>No instrument</source>
        <translation>Nessuno strumento</translation>
    </message>
    <message>
        <source>%1 to %2 (local time, %3)</source>
        <translation>da %1 a %2 (ora locale, %3)</translation>
    </message>
    <message>
        <source>Rate and alarm levels in the instrument&apos;s units (Rate Scaling %1)</source>
        <translation>Frequenza e soglie di allarme nelle unità dello strumento (Scala frequenza %1)</translation>
    </message>
    <message>
        <source>Rate and alarm levels in the instrument&apos;s units (as scaled by its Rate Scaling)</source>
        <translation>Frequenza e soglie di allarme nelle unità dello strumento (secondo la sua Scala frequenza)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Open recording...</source>
        <translation>&amp;Apri registrazione...</translation>
    </message>
</context>
<context>
    <name>live::ReplayWindow</name>
    <message>
        <source>Recording</source>
        <translation>Registrazione</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Frequenza</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Eventi</translation>
    </message>
    <message>
        <source>&amp;Events</source>
        <translation>&amp;Eventi</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Open recording...</source>
        <translation>&amp;Apri registrazione...</translation>
    </message>
    <message>
        <source>Export &amp;PNG...</source>
        <translation>Esporta &amp;PNG...</translation>
    </message>
    <message>
        <source>Export &amp;CSV...</source>
        <translation>Esporta &amp;CSV...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Chiudi</translation>
    </message>
    <message>
        <source>Open a recording</source>
        <translation>Apri una registrazione</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>File CSV (*.csv);;Tutti i file (*)</translation>
    </message>
    <message>
        <source>Export the chart</source>
        <translation>Esporta il grafico</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>Immagini PNG (*.png)</translation>
    </message>
    <message>
        <source>Export the rows shown</source>
        <translation>Esporta le righe mostrate</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>File CSV (*.csv)</translation>
    </message>
    <message>
        <source>The chart is not exported: %1
Choose another file.</source>
        <translation>Il grafico non è esportato: %1
Scegliere un altro file.</translation>
    </message>
    <message>
        <source>The rows are not exported: %1
Choose another file.</source>
        <translation>Le righe non sono esportate: %1
Scegliere un altro file.</translation>
    </message>
    <message>
        <source>Opening %1...</source>
        <translation>Apertura di %1...</translation>
    </message>
    <message>
        <source>Opening %1 was cancelled.</source>
        <translation>L&apos;apertura di %1 è stata annullata.</translation>
    </message>
    <message numerus="yes">
        <source>%n readings</source>
        <translation>
            <numerusform>%n lettura</numerusform>
            <numerusform>%n letture</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n damaged rows skipped (rows %1%2)</source>
        <translation>
            <numerusform>%n riga danneggiata saltata (riga %1%2)</numerusform>
            <numerusform>%n righe danneggiate saltate (righe %1%2)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n readings without a rate</source>
        <translation>
            <numerusform>%n lettura senza frequenza</numerusform>
            <numerusform>%n letture senza frequenza</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1, %2 to %3 - %4</source>
        <translation>%1, da %2 a %3 - %4</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>Recording starts</source>
        <translation>Inizio della registrazione</translation>
    </message>
    <message>
        <source>Recording ends</source>
        <translation>Fine della registrazione</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Collegato</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnesso</translation>
    </message>
    <message>
        <source>Another instrument</source>
        <translation>Un altro strumento</translation>
    </message>
    <message>
        <source>Statistics reset</source>
        <translation>Statistiche azzerate</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modalità</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>Sensibilità</translation>
    </message>
    <message>
        <source>No answer (silence starts)</source>
        <translation>Nessuna risposta (inizio del silenzio)</translation>
    </message>
    <message>
        <source>Answering again (silence ends)</source>
        <translation>Risponde di nuovo (fine del silenzio)</translation>
    </message>
    <message>
        <source>Low Alarm</source>
        <translation>Allarme basso</translation>
    </message>
    <message>
        <source>High Alarm</source>
        <translation>Allarme alto</translation>
    </message>
    <message>
        <source>%1   Rate %2   Analogue %3   Min. %4   Max. %5</source>
        <translation>%1   Frequenza %2   Analogica %3   Min. %4   Max. %5</translation>
    </message>
    <message>
        <source>%1 to %2 (local time, %3), recorded in %4</source>
        <translation>da %1 a %2 (ora locale, %3), registrato in %4</translation>
    </message>
    <message>
        <source>Rate and alarm levels in the instrument&apos;s units (as scaled by its Rate Scaling)</source>
        <translation>Frequenza e soglie di allarme nelle unità dello strumento (secondo la sua Scala frequenza)</translation>
    </message>
</context>
<context>
    <name>live::TrendChartView</name>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Visualizza</translation>
    </message>
    <message>
        <source>Zoom &amp;in</source>
        <translation>&amp;Ingrandisci</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>&amp;Riduci</translation>
    </message>
    <message>
        <source>&amp;Show all</source>
        <translation>&amp;Mostra tutto</translation>
    </message>
</context>
<context>
    <name>quorvelctl</name>
    <message>
        <source>[COMMAND]</source>
        <translation>[COMANDO]</translation>
    </message>
    <message>
        <source>explain the commands, or one of them</source>
        <translation>spiega i comandi, o uno di essi</translation>
    </message>
    <message>
        <source>Lists the commands, or explains one with examples.

  quorvelctl help read</source>
        <translation>Elenca i comandi, o ne spiega uno con esempi.

  quorvelctl help read</translation>
    </message>
    <message>
        <source>[--wait-wifi SECONDS] [--json]</source>
        <translation>[--wait-wifi SECONDI] [--json]</translation>
    </message>
    <message>
        <source>the attached instruments</source>
        <translation>gli strumenti collegati</translation>
    </message>
    <message>
        <source>INSTRUMENT [--count N | --follow] [--interval MS] [--csv | --json]</source>
        <translation>STRUMENTO [--count N | --follow] [--interval MS] [--csv | --json]</translation>
    </message>
    <message>
        <source>live readings, one line per poll</source>
        <translation>letture in tempo reale, una riga per interrogazione</translation>
    </message>
    <message>
        <source>Polls the readings as the Readings page does (every 250 ms unless --interval says otherwise) and writes one line per poll: time, rate, analogue output, maximum, minimum and total; a value the poll did not bring is left empty. --count N stops after N polls (default 1), --follow goes on until Ctrl+C. --csv writes a header and comma-separated rows, --json one JSON object per line.

  quorvelctl read COM3
  quorvelctl read &quot;Pump house&quot; --count 240 --csv &gt; readings.csv
  quorvelctl read KV-10231 --follow --interval 1000</source>
        <translation>Interroga le letture come fa la pagina Letture (ogni 250 ms, salvo diversa indicazione di --interval) e scrive una riga per interrogazione: ora, frequenza, uscita analogica, massimo, minimo e totale; un valore che l&apos;interrogazione non ha portato resta vuoto. --count N si ferma dopo N interrogazioni (predefinito 1), --follow continua fino a Ctrl+C. --csv scrive un&apos;intestazione e righe separate da virgole, --json un oggetto JSON per riga.

  quorvelctl read COM3
  quorvelctl read &quot;Pump house&quot; --count 240 --csv &gt; readings.csv
  quorvelctl read KV-10231 --follow --interval 1000</translation>
    </message>
    <message>
        <source>INSTRUMENT mode|factors [--json]</source>
        <translation>STRUMENTO mode|factors [--json]</translation>
    </message>
    <message>
        <source>the mode or the ten factors</source>
        <translation>la modalità o i dieci fattori</translation>
    </message>
    <message>
        <source>Reads the mode (analogue output, input, sensitivity) or the ten factors as the Mode and Factors pages do.

  quorvelctl get COM3 mode
  quorvelctl get KV-10231 factors --json</source>
        <translation>Legge la modalità (uscita analogica, ingresso, sensibilità) o i dieci fattori come fanno le pagine Modalità e Fattori.

  quorvelctl get COM3 mode
  quorvelctl get KV-10231 factors --json</translation>
    </message>
    <message>
        <source>INSTRUMENT factor NAME VALUE [NAME VALUE...] | INSTRUMENT mode OUTPUT INPUT [SENSITIVITY]</source>
        <translation>STRUMENTO factor NOME VALORE [NOME VALORE...] | STRUMENTO mode USCITA INGRESSO [SENSIBILITÀ]</translation>
    </message>
    <message>
        <source>write factors or the mode</source>
        <translation>scrive fattori o la modalità</translation>
    </message>
    <message>
        <source>Writes as the Factors and Mode pages do: the factors are read, then written in the page&apos;s order when anything changed; Division Factor and Max. Period above their limits are written as the limit, with a warning. Factor names: rateScaling, dpPosition, offset, lowAlarm, highAlarm, reference, fullscale, totalScaling, divisionFactor, maxPeriod. OUTPUT is 0-5 (0-5V, 1-5V, 0-10V, 2-10V, 0-20mA, 4-20mA), INPUT 0-2 (B, A, reed), SENSITIVITY 0-63 (unchanged when left out). Every change is kept in the instrument&apos;s history.

  quorvelctl set COM3 factor offset 1.5 highAlarm 90
  quorvelctl set KV-10231 mode 4-20mA A 40</source>
        <translation>Scrive come fanno le pagine Fattori e Modalità: i fattori vengono letti, poi scritti nell&apos;ordine della pagina se qualcosa è cambiato; Division Factor e Max. Period oltre i loro limiti vengono scritti come il limite, con un avviso. Nomi dei fattori: rateScaling, dpPosition, offset, lowAlarm, highAlarm, reference, fullscale, totalScaling, divisionFactor, maxPeriod. USCITA è 0-5 (0-5V, 1-5V, 0-10V, 2-10V, 0-20mA, 4-20mA), INGRESSO 0-2 (B, A, reed), SENSIBILITÀ 0-63 (invariata se omessa). Ogni modifica resta nella cronologia dello strumento.

  quorvelctl set COM3 factor offset 1.5 highAlarm 90
  quorvelctl set KV-10231 mode 4-20mA A 40</translation>
    </message>
    <message>
        <source>INSTRUMENT</source>
        <translation>STRUMENTO</translation>
    </message>
    <message>
        <source>clear maximum, minimum and total</source>
        <translation>azzera massimo, minimo e totale</translation>
    </message>
    <message>
        <source>Resets the statistics as the Readings page&apos;s Reset does.

  quorvelctl reset COM3</source>
        <translation>Azzera le statistiche come il pulsante Reset della pagina Letture.

  quorvelctl reset COM3</translation>
    </message>
    <message>
        <source>INSTRUMENT FILE</source>
        <translation>STRUMENTO FILE</translation>
    </message>
    <message>
        <source>save the configuration to a file</source>
        <translation>salva la configurazione in un file</translation>
    </message>
    <message>
        <source>Reads the mode and the ten factors afresh and writes the configuration file (JSON), as Save configuration... does.

  quorvelctl backup COM3 pump-house.json</source>
        <translation>Rilegge la modalità e i dieci fattori e scrive il file di configurazione (JSON), come Salva configurazione...

  quorvelctl backup COM3 pump-house.json</translation>
    </message>
    <message>
        <source>compare the instrument with a file</source>
        <translation>confronta lo strumento con un file</translation>
    </message>
    <message>
        <source>Reads the instrument and prints every value beside the file&apos;s, the differences marked with *.

  quorvelctl compare &quot;Pump house&quot; pump-house.json</source>
        <translation>Legge lo strumento e stampa ogni valore accanto a quello del file, con le differenze segnate da *.

  quorvelctl compare &quot;Pump house&quot; pump-house.json</translation>
    </message>
    <message>
        <source>INSTRUMENT FILE [--yes]</source>
        <translation>STRUMENTO FILE [--yes]</translation>
    </message>
    <message>
        <source>load a configuration file into the instrument</source>
        <translation>carica un file di configurazione nello strumento</translation>
    </message>
    <message>
        <source>Prints the differences and asks, then writes only what differs, as Load configuration... does, reads everything back and says whether the instrument holds the file&apos;s values. --yes answers the question; a file saved from another serial number needs --yes as well (this is how a configuration is cloned).

  quorvelctl restore COM3 pump-house.json
  quorvelctl restore KV-20488 pump-house.json --yes</source>
        <translation>Stampa le differenze e chiede conferma, poi scrive solo ciò che differisce, come Carica configurazione..., rilegge tutto e dice se lo strumento contiene i valori del file. --yes risponde alla domanda; anche un file salvato da un altro numero di serie richiede --yes (così si clona una configurazione).

  quorvelctl restore COM3 pump-house.json
  quorvelctl restore KV-20488 pump-house.json --yes</translation>
    </message>
    <message>
        <source>INSTRUMENT --ssid SSID --security none|wpa|wep [--password-file FILE] --port N (--lan | --internet ADDRESS | --internet-host NAME [--dns-service ADDRESS] --dns-password-file FILE)</source>
        <translation>STRUMENTO --ssid SSID --security none|wpa|wep [--password-file FILE] --port N (--lan | --internet INDIRIZZO | --internet-host NOME [--dns-service INDIRIZZO] --dns-password-file FILE)</translation>
    </message>
    <message>
        <source>set up the instrument&apos;s Wi-Fi over USB</source>
        <translation>configura il Wi-Fi dello strumento via USB</translation>
    </message>
    <message>
        <source>Saves the Wi-Fi settings in WifiSettings.txt and sends them to the instrument, as the Wi-Fi setup dialog&apos;s Save &amp; Apply does. Passwords are read from a file, or from standard input for &quot;-&quot;, never from the command line. The port N and N+1 must both be ports (1 to 65534).

  quorvelctl provision COM3 --ssid Plant --security wpa --password-file wifi.pw --port 50111 --lan
  quorvelctl provision COM3 --ssid Plant --security wpa --password-file - --port 50111 --internet 203.0.113.7</source>
        <translation>Salva le impostazioni Wi-Fi in WifiSettings.txt e le invia allo strumento, come Salva e applica della finestra di configurazione Wi-Fi. Le password si leggono da un file, o dallo standard input con &quot;-&quot;, mai dalla riga di comando. La porta N e la N+1 devono essere entrambe porte valide (da 1 a 65534).

  quorvelctl provision COM3 --ssid Plant --security wpa --password-file wifi.pw --port 50111 --lan
  quorvelctl provision COM3 --ssid Plant --security wpa --password-file - --port 50111 --internet 203.0.113.7</translation>
    </message>
    <message>
        <source>INSTRUMENT NEW-NAME</source>
        <translation>STRUMENTO NUOVO-NOME</translation>
    </message>
    <message>
        <source>give the instrument a name</source>
        <translation>dà un nome allo strumento</translation>
    </message>
    <message>
        <source>Stores the name in DevicesDB.str as the Connection page does: at most 19 characters, and no other instrument may have it in any letter case.

  quorvelctl name COM3 &quot;Pump house&quot;</source>
        <translation>Memorizza il nome in DevicesDB.str come fa la pagina Connessione: al massimo 19 caratteri, e nessun altro strumento può averlo, senza distinzione tra maiuscole e minuscole.

  quorvelctl name COM3 &quot;Pump house&quot;</translation>
    </message>
    <message>
        <source>too many arguments</source>
        <translation>troppi argomenti</translation>
    </message>
    <message>
        <source>no command %1</source>
        <translation>nessun comando %1</translation>
    </message>
    <message>
        <source>usage: quorvelctl %1 %2</source>
        <translation>uso: quorvelctl %1 %2</translation>
    </message>
    <message>
        <source>usage: quorvelctl COMMAND [ARGUMENTS]</source>
        <translation>uso: quorvelctl COMANDO [ARGOMENTI]</translation>
    </message>
    <message>
        <source>no command %1; &quot;quorvelctl help&quot; lists them</source>
        <translation>nessun comando %1; &quot;quorvelctl help&quot; li elenca</translation>
    </message>
    <message>
        <source>an instrument and a file are needed</source>
        <translation>servono uno strumento e un file</translation>
    </message>
    <message>
        <source>(above its limit: the limit is written)</source>
        <translation>(oltre il limite: viene scritto il limite)</translation>
    </message>
    <message>
        <source>%1 cannot be loaded; nothing was written.
%2</source>
        <translation>%1 non può essere caricato; non è stato scritto nulla.
%2</translation>
    </message>
    <message>
        <source>%1 cannot be used.
%2</source>
        <translation>%1 non può essere usato.
%2</translation>
    </message>
    <message>
        <source>[y/N]</source>
        <translation>[s/N]</translation>
    </message>
    <message>
        <source>y</source>
        <translation>s</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>sì</translation>
    </message>
    <message>
        <source>Not every value could be read from %1, so nothing was saved.
%2</source>
        <translation>Non è stato possibile leggere tutti i valori da %1, quindi non è stato salvato nulla.
%2</translation>
    </message>
    <message>
        <source>The configuration was not saved.
%1</source>
        <translation>La configurazione non è stata salvata.
%1</translation>
    </message>
    <message>
        <source>Not every value could be read from %1.
%2</source>
        <translation>Non è stato possibile leggere tutti i valori da %1.
%2</translation>
    </message>
    <message>
        <source>These values were read from %1; the instrument is %2. Nothing was written: give --yes to load them into %2.</source>
        <translation>Questi valori sono stati letti da %1; lo strumento è %2. Non è stato scritto nulla: indicare --yes per caricarli in %2.</translation>
    </message>
    <message>
        <source>%1 could not be read completely, so nothing was written.
%2</source>
        <translation>%1 non è stato letto completamente, quindi non è stato scritto nulla.
%2</translation>
    </message>
    <message>
        <source>Write these values into %1?</source>
        <translation>Scrivere questi valori in %1?</translation>
    </message>
    <message>
        <source>Nothing was written.</source>
        <translation>Non è stato scritto nulla.</translation>
    </message>
    <message>
        <source>quorvelctl: warning: %1</source>
        <translation>quorvelctl: avviso: %1</translation>
    </message>
    <message>
        <source>usage: quorvelctl %1 %2
Try &quot;quorvelctl help %1&quot;.</source>
        <translation>uso: quorvelctl %1 %2
Provare &quot;quorvelctl help %1&quot;.</translation>
    </message>
    <message>
        <source>--%1 needs a value</source>
        <translation>--%1 richiede un valore</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>opzione sconosciuta %1</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 non può essere letto: %2</translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>Password: </translation>
    </message>
    <message>
        <source>one instrument is needed</source>
        <translation>serve uno strumento</translation>
    </message>
    <message>
        <source>--count and --follow exclude each other</source>
        <translation>--count e --follow si escludono a vicenda</translation>
    </message>
    <message>
        <source>--csv and --json exclude each other</source>
        <translation>--csv e --json si escludono a vicenda</translation>
    </message>
    <message>
        <source>--count wants a number of polls from 1 on</source>
        <translation>--count richiede un numero di interrogazioni da 1 in su</translation>
    </message>
    <message>
        <source>--interval wants milliseconds from %1 to %2</source>
        <translation>--interval richiede millisecondi da %1 a %2</translation>
    </message>
    <message>
        <source>%1 did not answer the readings poll.</source>
        <translation>%1 non ha risposto all&apos;interrogazione delle letture.</translation>
    </message>
    <message>
        <source>unexpected argument %1</source>
        <translation>argomento inatteso %1</translation>
    </message>
    <message>
        <source>--wait-wifi wants seconds from 0 to %1</source>
        <translation>--wait-wifi richiede secondi da 0 a %1</translation>
    </message>
    <message>
        <source>Wi-Fi is off in WifiSettings.txt: no Wi-Fi instrument can connect.</source>
        <translation>Il Wi-Fi è disattivato in WifiSettings.txt: nessuno strumento Wi-Fi può collegarsi.</translation>
    </message>
    <message>
        <source>The list of USB serial ports is not available.</source>
        <translation>L&apos;elenco delle porte seriali USB non è disponibile.</translation>
    </message>
    <message>
        <source>an instrument and a name are needed</source>
        <translation>servono uno strumento e un nome</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; is in use already (names must differ in more than letter case); nothing was changed.</source>
        <translation>Il nome &quot;%1&quot; è già in uso (i nomi devono differire non solo per maiuscole e minuscole); non è stato cambiato nulla.</translation>
    </message>
    <message>
        <source>The name table is full: a name for %1 cannot be kept.</source>
        <translation>La tabella dei nomi è piena: non è possibile conservare un nome per %1.</translation>
    </message>
    <message>
        <source>%1 is not an instrument port (only COM and a number are).</source>
        <translation>%1 non è una porta di uno strumento (lo sono solo COM seguito da un numero).</translation>
    </message>
    <message>
        <source>The instrument on %1 did not answer.</source>
        <translation>Lo strumento su %1 non ha risposto.</translation>
    </message>
    <message>
        <source>No instrument %1 is attached.</source>
        <translation>Nessuno strumento %1 è collegato.</translation>
    </message>
    <message>
        <source>%1 did not answer the mode query.</source>
        <translation>%1 non ha risposto alla richiesta della modalità.</translation>
    </message>
    <message>
        <source>%1 did not report: %2.</source>
        <translation>%1 non ha comunicato: %2.</translation>
    </message>
    <message>
        <source>factors are given as pairs of a name and a value</source>
        <translation>i fattori si indicano come coppie di nome e valore</translation>
    </message>
    <message>
        <source>no factor %1</source>
        <translation>nessun fattore %1</translation>
    </message>
    <message>
        <source>%1 did not report: %2. Nothing was written.</source>
        <translation>%1 non ha comunicato: %2. Non è stato scritto nulla.</translation>
    </message>
    <message>
        <source>the mode is OUTPUT INPUT [SENSITIVITY]</source>
        <translation>la modalità è USCITA INGRESSO [SENSIBILITÀ]</translation>
    </message>
    <message>
        <source>no analogue output %1 (0-5 or 0-5V, 1-5V, 0-10V, 2-10V, 0-20mA, 4-20mA)</source>
        <translation>nessuna uscita analogica %1 (0-5 oppure 0-5V, 1-5V, 0-10V, 2-10V, 0-20mA, 4-20mA)</translation>
    </message>
    <message>
        <source>no input %1 (0-2 or B, A, reed)</source>
        <translation>nessun ingresso %1 (0-2 oppure B, A, reed)</translation>
    </message>
    <message>
        <source>the sensitivity is a number from 0 to %1</source>
        <translation>la sensibilità è un numero da 0 a %1</translation>
    </message>
    <message>
        <source>%1 did not answer the mode query. Nothing was written.</source>
        <translation>%1 non ha risposto alla richiesta della modalità. Non è stato scritto nulla.</translation>
    </message>
    <message>
        <source>an instrument and &quot;mode&quot; or &quot;factors&quot; are needed</source>
        <translation>servono uno strumento e &quot;mode&quot; o &quot;factors&quot;</translation>
    </message>
    <message>
        <source>an instrument and &quot;factor&quot; or &quot;mode&quot; are needed</source>
        <translation>servono uno strumento e &quot;factor&quot; o &quot;mode&quot;</translation>
    </message>
    <message>
        <source>%1 holds at most %2 characters</source>
        <translation>%1 contiene al massimo %2 caratteri</translation>
    </message>
    <message>
        <source>passwords are never taken from the command line: use --password-file FILE (or - for standard input)</source>
        <translation>le password non si prendono mai dalla riga di comando: usare --password-file FILE (o - per lo standard input)</translation>
    </message>
    <message>
        <source>--%1 is needed</source>
        <translation>serve --%1</translation>
    </message>
    <message>
        <source>one of --lan, --internet and --internet-host is needed</source>
        <translation>serve uno tra --lan, --internet e --internet-host</translation>
    </message>
    <message>
        <source>--security is none, wpa or wep</source>
        <translation>--security è none, wpa o wep</translation>
    </message>
    <message>
        <source>--password-file is needed with %1 security</source>
        <translation>con la sicurezza %1 serve --password-file</translation>
    </message>
    <message>
        <source>--dns-password-file is needed with --internet-host</source>
        <translation>con --internet-host serve --dns-password-file</translation>
    </message>
    <message>
        <source>--ssid has characters the instrument cannot take</source>
        <translation>--ssid contiene caratteri che lo strumento non accetta</translation>
    </message>
    <message>
        <source>%1 is no IPv4 address (a host name goes with --internet-host)</source>
        <translation>%1 non è un indirizzo IPv4 (un nome host va con --internet-host)</translation>
    </message>
    <message>
        <source>--internet-host wants a host name</source>
        <translation>--internet-host richiede un nome host</translation>
    </message>
    <message>
        <source>--dns-service has characters the instrument cannot take</source>
        <translation>--dns-service contiene caratteri che lo strumento non accetta</translation>
    </message>
    <message>
        <source>INSTRUMENT is a port name (COM3), a serial number or a stored name. quorvelctl uses the working directory&apos;s DevicesDB.str and WifiSettings.txt and QUORVEL_PORT_DIR as the window utility does, and never shares a port with it.</source>
        <translation>STRUMENTO è un nome di porta (COM3), un numero di serie o un nome memorizzato. quorvelctl usa DevicesDB.str e WifiSettings.txt della cartella di lavoro e QUORVEL_PORT_DIR come l&apos;utilità a finestre, e non condivide mai una porta con essa.</translation>
    </message>
    <message>
        <source>done</source>
        <translation>fatto</translation>
    </message>
    <message>
        <source>the command line is wrong</source>
        <translation>la riga di comando è errata</translation>
    </message>
    <message>
        <source>no such instrument</source>
        <translation>strumento inesistente</translation>
    </message>
    <message>
        <source>the instrument did not answer or did not accept, or its port is held by another program</source>
        <translation>lo strumento non ha risposto o non ha accettato, oppure la sua porta è occupata da un altro programma</translation>
    </message>
    <message>
        <source>a file could not be read or written</source>
        <translation>non è stato possibile leggere o scrivere un file</translation>
    </message>
    <message>
        <source>one JSON document instead of text</source>
        <translation>un documento JSON invece del testo</translation>
    </message>
    <message>
        <source>also the Wi-Fi instruments that connect within SECONDS (0 to 3600)</source>
        <translation>anche gli strumenti Wi-Fi che si collegano entro SECONDS secondi (da 0 a 3600)</translation>
    </message>
    <message>
        <source>one JSON array instead of lines</source>
        <translation>un array JSON invece delle righe</translation>
    </message>
    <message>
        <source>only the port names, serial numbers and names known without asking any instrument, one a line (what the bash completion offers)</source>
        <translation>solo i nomi di porta, i numeri di serie e i nomi noti senza interrogare alcuno strumento, uno per riga (ciò che offre il completamento di bash)</translation>
    </message>
    <message>
        <source>the list of USB serial ports is not available</source>
        <translation>l&apos;elenco delle porte seriali USB non è disponibile</translation>
    </message>
    <message>
        <source>stop after N polls (default 1)</source>
        <translation>termina dopo N interrogazioni (predefinito 1)</translation>
    </message>
    <message>
        <source>poll until SIGINT or SIGTERM</source>
        <translation>interroga fino a SIGINT o SIGTERM</translation>
    </message>
    <message>
        <source>milliseconds from the start of one poll to the next (default 250)</source>
        <translation>millisecondi dall&apos;inizio di un&apos;interrogazione alla successiva (predefinito 250)</translation>
    </message>
    <message>
        <source>CSV: a header, then one row per poll</source>
        <translation>CSV: un&apos;intestazione, poi una riga per interrogazione</translation>
    </message>
    <message>
        <source>one JSON object per poll, a line each</source>
        <translation>un oggetto JSON per interrogazione, una riga ciascuno</translation>
    </message>
    <message>
        <source>answer the question yes; needed for a file of another serial number</source>
        <translation>risponde sì alla domanda; necessario per un file di un altro numero di serie</translation>
    </message>
    <message>
        <source>the command line is wrong, or the question was answered no</source>
        <translation>la riga di comando è errata, o alla domanda è stato risposto no</translation>
    </message>
    <message>
        <source>the name of the Wi-Fi network</source>
        <translation>il nome della rete Wi-Fi</translation>
    </message>
    <message>
        <source>the network&apos;s security</source>
        <translation>la sicurezza della rete</translation>
    </message>
    <message>
        <source>the network&apos;s password: the first line of FILE, or of standard input for -</source>
        <translation>la password della rete: la prima riga di FILE, o dello standard input per -</translation>
    </message>
    <message>
        <source>the base port N (the beacon); the instrument connects to N+1</source>
        <translation>la porta base N (il beacon); lo strumento si collega a N+1</translation>
    </message>
    <message>
        <source>the utility is on the instrument&apos;s own network</source>
        <translation>l&apos;utilità è sulla rete dello strumento</translation>
    </message>
    <message>
        <source>the utility is reached over the Internet at this IPv4 address</source>
        <translation>l&apos;utilità si raggiunge via Internet a questo indirizzo IPv4</translation>
    </message>
    <message>
        <source>the utility is reached over the Internet by this host name (dynamic DNS)</source>
        <translation>l&apos;utilità si raggiunge via Internet con questo nome host (DNS dinamico)</translation>
    </message>
    <message>
        <source>the dynamic DNS service&apos;s address</source>
        <translation>l&apos;indirizzo del servizio DNS dinamico</translation>
    </message>
    <message>
        <source>the dynamic DNS password: the first line of FILE, or of standard input for -</source>
        <translation>la password del DNS dinamico: la prima riga di FILE, o dello standard input per -</translation>
    </message>
    <message>
        <source>the command line is wrong, or the name is in use</source>
        <translation>la riga di comando è errata, o il nome è già in uso</translation>
    </message>
    <message>
        <source>the first topic level or levels (default: quorvel)</source>
        <translation>il primo livello o i primi livelli dei topic (predefinito: quorvel)</translation>
    </message>
    <message>
        <source>the host level of the topics (default: this computer&apos;s name)</source>
        <translation>il livello host dei topic (predefinito: il nome di questo computer)</translation>
    </message>
    <message>
        <source>poll interval per instrument (default: 250, 4 per second)</source>
        <translation>intervallo di interrogazione per strumento (predefinito: 250, 4 al secondo)</translation>
    </message>
    <message>
        <source>also the Wi-Fi instruments (listener and beacon as WifiSettings.txt sets them up)</source>
        <translation>anche gli strumenti Wi-Fi (listener e beacon come li imposta WifiSettings.txt)</translation>
    </message>
    <message>
        <source>accept configurations on P/HOST/SERIAL/set (off by default)</source>
        <translation>accetta configurazioni su P/HOST/SERIALE/set (disattivato per impostazione predefinita)</translation>
    </message>
    <message>
        <source>QoS of the readings (default: 0)</source>
        <translation>QoS delle letture (predefinito: 0)</translation>
    </message>
    <message>
        <source>readings kept while the broker is away (default: 1000)</source>
        <translation>letture conservate mentre il broker non è raggiungibile (predefinito: 1000)</translation>
    </message>
    <message>
        <source>the broker user name</source>
        <translation>il nome utente del broker</translation>
    </message>
    <message>
        <source>the broker password: the first line of F, or of standard input for -</source>
        <translation>la password del broker: la prima riga di F, o dello standard input per -</translation>
    </message>
    <message>
        <source>TLS to the broker, checked against these CA certificates</source>
        <translation>TLS verso il broker, verificato con questi certificati CA</translation>
    </message>
    <message>
        <source>the MQTT client id (default: quorvel-HOST)</source>
        <translation>l&apos;id del client MQTT (predefinito: quorvel-HOST)</translation>
    </message>
    <message>
        <source>ended by SIGINT or SIGTERM</source>
        <translation>terminato da SIGINT o SIGTERM</translation>
    </message>
    <message>
        <source>a file could not be read or used: the password file, the CA file or WifiSettings.txt</source>
        <translation>non è stato possibile leggere o usare un file: il file della password, il file CA o WifiSettings.txt</translation>
    </message>
    <message>
        <source>Options (--NAME=VALUE works as well):</source>
        <translation>Opzioni (vale anche --NOME=VALORE):</translation>
    </message>
    <message>
        <source>Exit status:</source>
        <translation>Stato di uscita:</translation>
    </message>
    <message>
        <source>&quot;quorvelctl help COMMAND&quot; explains a command with its options and exit statuses.</source>
        <translation>&quot;quorvelctl help COMANDO&quot; spiega un comando con le sue opzioni e i suoi stati di uscita.</translation>
    </message>
    <message>
        <source>--%1 is given twice</source>
        <translation>--%1 è indicato due volte</translation>
    </message>
    <message>
        <source>--%1 takes no value</source>
        <translation>--%1 non accetta un valore</translation>
    </message>
    <message>
        <source>the password file %1 can be read by others: make it mode 0600</source>
        <translation>il file della password %1 è leggibile da altri: dargli il modo 0600</translation>
    </message>
    <message>
        <source>--known goes alone</source>
        <translation>--known va usato da solo</translation>
    </message>
    <message>
        <source>Nothing was changed.</source>
        <translation>Non è stato cambiato nulla.</translation>
    </message>
    <message>
        <source>announce every instrument to dashboards under PREFIX, retained (default: homeassistant)</source>
        <translation>annuncia ogni strumento alle dashboard sotto PREFISSO, mantenuto (predefinito: homeassistant)</translation>
    </message>
    <message>
        <source>Lists the instruments on the USB ports: port, serial number, stored name and the Modbus unit that the service gave it, if any. With --wait-wifi, also the Wi-Fi instruments that connect within that many seconds (the listener and the beacon run under the saved Wi-Fi settings, as in the window utility). --json writes one JSON array.

  quorvelctl list
  quorvelctl list --wait-wifi 10 --json</source>
        <translation>Elenca gli strumenti sulle porte USB: porta, numero di serie, nome memorizzato e l&apos;unità Modbus che il servizio gli ha dato, se ce l&apos;ha. Con --wait-wifi, anche gli strumenti Wi-Fi che si collegano entro quei secondi (l&apos;ascolto e il segnale di presenza funzionano con le impostazioni Wi-Fi salvate, come nell&apos;utilità a finestre). --json scrive un array JSON.

  quorvelctl list
  quorvelctl list --wait-wifi 10 --json</translation>
    </message>
    <message>
        <source>--mqtt URL [--topic-prefix P] [--host NAME] [--interval MS] [--wifi] [--commands] [--qos 0|1|2] [--queue N] [--username U --password-file F] [--tls CA-FILE] [--client-id ID] [--ha-discovery [PREFIX]] [--modbus [[ADDRESS:]PORT]]</source>
        <translation>--mqtt URL [--topic-prefix P] [--host NOME] [--interval MS] [--wifi] [--commands] [--qos 0|1|2] [--queue N] [--username U --password-file F] [--tls FILE-CA] [--client-id ID] [--ha-discovery [PREFISSO]] [--modbus [[INDIRIZZO:]PORTA]]</translation>
    </message>
    <message>
        <source>publish every instrument to an MQTT broker or serve it over Modbus TCP</source>
        <translation>pubblica ogni strumento su un broker MQTT o lo serve via Modbus TCP</translation>
    </message>
    <message>
        <source>Polls every USB instrument (and, with --wifi, every Wi-Fi instrument that connects) four times a second and publishes the readings, each instrument&apos;s status and information to the broker under P/HOST/SERIAL/... until SIGINT or SIGTERM. With --commands a configuration published to P/HOST/SERIAL/set is applied as restore does. With --ha-discovery each instrument is announced, retained, as a dashboard device with five sensors under PREFIX/sensor/... (the discovery convention of Home Assistant). With --modbus each instrument is also a unit of a Modbus TCP server (default 127.0.0.1:5020), its unit identifier kept in ModbusUnits.txt; its holding registers are written only with --commands. The password is read from a file, never from the command line.

  quorvelctl serve --mqtt mqtt://127.0.0.1 --topic-prefix quorvel
  quorvelctl serve --mqtt mqtts://broker.example:8883 --tls ca.pem --username plant --password-file broker.pw --wifi
  quorvelctl serve --mqtt mqtt://127.0.0.1 --ha-discovery
  quorvelctl serve --modbus 0.0.0.0:5020</source>
        <translation>Interroga ogni strumento USB (e, con --wifi, ogni strumento Wi-Fi che si collega) quattro volte al secondo e pubblica sul broker le letture, lo stato e le informazioni di ogni strumento sotto P/HOST/SERIALE/... fino a SIGINT o SIGTERM. Con --commands una configurazione pubblicata su P/HOST/SERIALE/set viene applicata come fa restore. Con --ha-discovery ogni strumento viene annunciato, mantenuto (retained), come dispositivo di dashboard con cinque sensori sotto PREFISSO/sensor/... (la convenzione di discovery di Home Assistant). Con --modbus ogni strumento è anche un&apos;unità di un server Modbus TCP (predefinito 127.0.0.1:5020), il suo identificativo di unità conservato in ModbusUnits.txt; i suoi holding register si scrivono solo con --commands. La password si legge da un file, mai dalla riga di comando.

  quorvelctl serve --mqtt mqtt://127.0.0.1 --topic-prefix quorvel
  quorvelctl serve --mqtt mqtts://broker.example:8883 --tls ca.pem --username plant --password-file broker.pw --wifi
  quorvelctl serve --mqtt mqtt://127.0.0.1 --ha-discovery
  quorvelctl serve --modbus 0.0.0.0:5020</translation>
    </message>
    <message>
        <source>the broker: mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (required without --modbus)</source>
        <translation>il broker: mqtt://HOST[:PORTA] o mqtts://HOST[:PORTA] (obbligatorio senza --modbus)</translation>
    </message>
    <message>
        <source>serve every instrument as a Modbus TCP unit (default: 127.0.0.1:5020)</source>
        <translation>serve ogni strumento come unità Modbus TCP (predefinito: 127.0.0.1:5020)</translation>
    </message>
    <message>
        <source>the service could not start: the Wi-Fi listener&apos;s ports or the Modbus port are held by another program, or the MQTT client could not be set up</source>
        <translation>il servizio non è potuto partire: le porte del listener Wi-Fi o la porta Modbus sono occupate da un altro programma, o non è stato possibile predisporre il client MQTT</translation>
    </message>
</context>
<context>
    <name>ui::Window</name>
    <message>
        <source>The dialog has no control %1.</source>
        <translation>La finestra non ha il controllo %1.</translation>
    </message>
    <message>
        <source>Control %1 is not a button.</source>
        <translation>Il controllo %1 non è un pulsante.</translation>
    </message>
    <message>
        <source>Control %1 is of another kind.</source>
        <translation>Il controllo %1 è di un altro tipo.</translation>
    </message>
</context>
<context>
    <name>ui::WindowWidget</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Chiudi</translation>
    </message>
</context>
<context>
    <name>wifi::JoinFollowUp</name>
    <message>
        <source>Wi-Fi Setup</source>
        <translation>Impostazioni Wi-Fi</translation>
    </message>
    <message>
        <source>%v s of %m s</source>
        <translation>%v s su %m s</translation>
    </message>
    <message>
        <source>The Wi-Fi settings were sent to %1: network &quot;%2&quot;, %3, port %4.</source>
        <translation>Le impostazioni Wi-Fi sono state inviate a %1: rete &quot;%2&quot;, %3, porta %4.</translation>
    </message>
    <message>
        <source>Quorvel is not listening for network instruments, so the instrument cannot connect to it: Wi-Fi was not in use when Quorvel started, or port %1 could not be used.
End Quorvel and start it again; the instrument then connects with the settings just sent.</source>
        <translation>Quorvel non è in ascolto degli strumenti di rete, quindi lo strumento non può connettersi: il Wi-Fi non era in uso all&apos;avvio di Quorvel, oppure non è stato possibile usare la porta %1.
Chiudere Quorvel e riavviarlo; lo strumento si connette allora con le impostazioni appena inviate.</translation>
    </message>
    <message>
        <source>Waiting for it to join that network and connect to Quorvel (at most %1 s)...</source>
        <translation>In attesa che lo strumento si colleghi a quella rete e a Quorvel (al massimo %1 s)...</translation>
    </message>
    <message>
        <source>%1 is still connected over Wi-Fi from %2 with the connection it had before the settings were sent, and has not connected anew within %3 s: the new settings are not confirmed yet.
Switch the instrument off and on again to try them; this window keeps watching and says so here when it connects.</source>
        <translation>%1 è ancora connesso via Wi-Fi da %2 con la connessione che aveva prima dell&apos;invio delle impostazioni, e non si è connesso di nuovo entro %3 s: le nuove impostazioni non sono ancora confermate.
Spegnere e riaccendere lo strumento per provarle; questa finestra resta in attesa e lo segnala qui quando si connette.</translation>
    </message>
    <message>
        <source>%1 has not connected over the network within %2 s (the time its Wi-Fi module takes to restart and join the router, address included, and to hear Quorvel&apos;s beacon, sent once a second).

Check:
%3

This window keeps watching and says so here when the instrument connects.</source>
        <translation>%1 non si è connesso via rete entro %2 s (il tempo che il suo modulo Wi-Fi impiega a riavviarsi e a collegarsi al router, indirizzo compreso, e a ricevere il segnale di Quorvel, inviato una volta al secondo).

Controllare:
%3

Questa finestra resta in attesa e lo segnala qui quando lo strumento si connette.</translation>
    </message>
    <message>
        <source>the network name &quot;%1&quot; and its password, exactly as the router has them (letter case counts)</source>
        <translation>il nome di rete &quot;%1&quot; e la sua password, esattamente come li ha il router (maiuscole e minuscole contano)</translation>
    </message>
    <message>
        <source>the network name &quot;%1&quot;, exactly as the router has it (letter case counts)</source>
        <translation>il nome di rete &quot;%1&quot;, esattamente come lo ha il router (maiuscole e minuscole contano)</translation>
    </message>
    <message>
        <source>the security type, %1: the router&apos;s must be the same</source>
        <translation>il tipo di sicurezza, %1: quello del router deve essere lo stesso</translation>
    </message>
    <message>
        <source>the router&apos;s address or host name, %1, and that the routers of both sides forward UDP port %2 and TCP port %3</source>
        <translation>l&apos;indirizzo o il nome host del router, %1, e che i router di entrambe le parti inoltrino la porta UDP %2 e la porta TCP %3</translation>
    </message>
    <message>
        <source>that the instrument&apos;s router and this computer are on the same network, and that it passes multicast</source>
        <translation>che il router dello strumento e questo computer siano sulla stessa rete, e che questa lasci passare il multicast</translation>
    </message>
    <message>
        <source>that this computer&apos;s firewall lets in TCP port %1 and lets out UDP port %2 (README: &quot;Network ports and the firewall&quot;)</source>
        <translation>che il firewall di questo computer lasci entrare la porta TCP %1 e uscire la porta UDP %2 (README: &quot;Network ports and the firewall&quot;)</translation>
    </message>
    <message>
        <source>Quorvel listens with the network settings it had when it started: after changing the port number or the network, end Quorvel and start it again</source>
        <translation>Quorvel resta in ascolto con le impostazioni di rete che aveva all&apos;avvio: dopo aver cambiato il numero di porta o la rete, chiudere Quorvel e riavviarlo</translation>
    </message>
    <message>
        <source>%1 joined the network &quot;%2&quot; and is connected to Quorvel over Wi-Fi from %3.
It is listed in the Connection page once more, as a Wi-Fi instrument.</source>
        <translation>%1 si è collegato alla rete &quot;%2&quot; ed è connesso a Quorvel via Wi-Fi da %3.
Compare una seconda volta nell&apos;elenco della pagina Connessione, come strumento Wi-Fi.</translation>
    </message>
</context>
</TS>
