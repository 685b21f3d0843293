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
</context>
<context>
    <name>CMode</name>
    <message>
        <source>The instrument did not accept the mode:
%1, %2, sensitivity %3.</source>
        <translation>Lo strumento non ha accettato la modalità:
%1, %2, sensibilità %3.</translation>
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
        <source>%1 is too large to be a configuration (%2 bytes).</source>
        <translation>%1 è troppo grande per essere una configurazione (%2 byte).</translation>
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
    <message numerus="yes">
        <source>%n value(s) differ.</source>
        <translation>
            <numerusform>%n valore è diverso.</numerusform>
            <numerusform>%n valori sono diversi.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Write %n value(s)</source>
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
</TS>
